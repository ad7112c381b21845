#pragma once

#include "graph/NodeMessage.h"

#include <deque>
#include <set>
#include <tuple>

// The process-wide queue of node messages. Posting outside a handler delivers
// every resulting message before Post returns; posting from inside a handler
// only queues, so handlers never recurse into each other. A message equal to
// one still waiting (same target, source, slot and type) is dropped.
class MessageQueue {
public:
    static MessageQueue& Instance();

    void Post(const NodeMessage& message);
    void DispatchAll();
    // Removes every waiting message addressed to the node.
    void DropMessagesFor(const Node* node);
    // Removes every waiting message that names the slot. A slot about to be
    // destroyed calls this, so no handler is ever given a dangling slot (and a
    // later slot at the same address is not mistaken for it).
    void DropMessagesFor(const Slot* slot);

    size_t PendingCount() const { return queue.size(); }
    bool IsDispatching() const { return dispatching; }

private:
    MessageQueue() = default;

    using Key = std::tuple<const Node*, const Node*, const Slot*, int>;
    static Key KeyOf(const NodeMessage& message);
    template <typename Match> void DropMatching(Match matches);

    std::set<Key> pending;
    std::deque<NodeMessage> queue;
    bool dispatching = false;
};
