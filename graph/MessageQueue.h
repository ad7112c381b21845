#pragma once

#include "graph/NodeMessage.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <tuple>
#include <unordered_set>
#include <vector>

// The process-wide queue of node messages. Posting outside a handler delivers
// every resulting message before Post returns; posting from inside a handler
// only queues, so handlers never recurse into each other. A message equal to
// one still waiting (same target, source, slot and type) is dropped.
class MessageQueue {
public:
    static MessageQueue& Instance();

    void Post(NodeMessage message);
    void DispatchAll();
    // Removes every waiting message addressed to the node.
    void DropMessagesFor(const Node* node);
    // Removes every waiting message that names the slot. A slot about to be
    // destroyed calls this, so no handler is ever given a dangling slot (and a
    // later slot at the same address is not mistaken for it).
    void DropMessagesFor(const Slot* slot);

    size_t PendingCount() const { return queue.size() - head; }
    bool IsDispatching() const { return dispatching; }
    // Messages delivered since the process started: what an operation costs
    // the graph, for tests and benchmarks.
    uint64_t DeliveredCount() const { return delivered; }

private:
    MessageQueue() = default;

    using Key = std::tuple<const Node*, const Node*, const Slot*, int>;
    struct KeyHash {
        size_t operator()(const Key& key) const;
    };
    static Key KeyOf(const NodeMessage& message);
    // Whether an equal message waits.
    bool IsPending(const Key& key) const;
    template <typename Match> void DropMatching(Match matches);

    // The waiting messages in arrival order: queue[head] is the next one.
    // Delivered messages leave a gap at the front that is reused once the
    // queue runs empty, so a steady stream of messages allocates nothing.
    std::vector<NodeMessage> queue;
    size_t head = 0;
    // The keys of the waiting messages, kept only while many wait: a short
    // queue is searched directly, which is faster than any set.
    std::unique_ptr<std::unordered_set<Key, KeyHash>> pending;
    bool dispatching = false;
    uint64_t delivered = 0;
};
