#pragma once

#include "graph/Node.h"
#include "graph/Slot.h"

#include <map>
#include <memory>
#include <set>
#include <vector>

// A re-usable instance of a piece of graph. It points at a ghosted node
// ("Original") and owns private copies of the part of that node's input graph
// that carries ghost-exposed inputs; the exposed inputs of the copies become
// the ghost's own slots. Consumers reach the copy of the ghosted node through
// Resolve.
class Ghost : public Node {
public:
    Ghost();
    ~Ghost() override;

    std::shared_ptr<Node> Resolve() override { return output.GetNode(); }
    Node* ResolvedNode() override { return output.GetResolvedNode(); }
    bool IsGhost() const override { return true; }
    void HandleMessage(const NodeMessage& message) override;

    // Recomputes the copies; copies are reused by identity of the node they
    // copy, so connections made to their exposed slots survive. A ghost nested
    // deeper than GraphLimits::MaxGhostNesting stands for nothing (one Error).
    void Rebuild();
    // 1, plus one for each ghost down the chain of "Original" connections
    // (counted up to one past the limit).
    int NestingDepth() const;

    Slot originalSlot{
        this,
        "Original",
        {.input = false,
         .meaning = "the node the ghost copies with the part of its input graph above exposed slots"}};

    const std::set<std::shared_ptr<Node>>& GetCopies() const { return copies; }
    // The copy that stands for a ghosted-side node, or null.
    std::shared_ptr<Node> GetCopyOf(const std::shared_ptr<Node>& node) const;

private:
    // Appends the nodes that need a copy, every node after its inputs and the
    // ghosted node last.
    static void FindCopies(const std::shared_ptr<Node>& ghosted,
                           std::vector<std::shared_ptr<Node>>& copyList);

    std::set<std::shared_ptr<Node>> copies;
    std::map<std::shared_ptr<Node>, std::shared_ptr<Node>> copyOf;
    // Connected to the node that stands for the whole ghost; in no slot list.
    Slot output{this, "", {.input = false, .named = false, .traversed = false}};
    // Set once the nesting limit has been reported for this ghost.
    bool nestedTooDeep = false;
};
