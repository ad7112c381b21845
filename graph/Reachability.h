#pragma once

#include <memory>

class Node;

// True when target is start itself or lies upstream of it: reachable from start
// through the stored connections of traversed slots, and from a ghost also
// through the node it stands for (Resolve) and the copies it owns.
//
// Change messages travel downstream along every connection, so connecting
// start to an input of target when this is true closes a cycle round which
// InputsChanged would be passed on forever. Callers making connections from
// untrusted data check this first.
// A target that no slot uses is reported unreachable at once: nothing it could
// pass a message to leads back to start. Otherwise the walk upward from start
// runs in turns with one downward from target, and the first to run out
// decides, so the cost is that of the smaller side (see Reachability.cpp).
bool ReachesUpstream(const std::shared_ptr<Node>& start, const Node* target);
