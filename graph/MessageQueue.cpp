#include "graph/MessageQueue.h"

#include "graph/Node.h"

#include <vector>

MessageQueue& MessageQueue::Instance() {
    // Never destroyed: nodes released during static destruction still drop
    // their messages here.
    static MessageQueue* instance = new MessageQueue();
    return *instance;
}

MessageQueue::Key MessageQueue::KeyOf(const NodeMessage& message) {
    return Key(message.target.get(), message.source.get(), message.slot, static_cast<int>(message.type));
}

void MessageQueue::Post(const NodeMessage& message) {
    if (!pending.insert(KeyOf(message)).second) {
        return;
    }
    queue.push_back(message);
    if (!dispatching) {
        dispatching = true;
        struct Reset {
            bool& flag;
            ~Reset() { flag = false; }
        } reset{dispatching};
        DispatchAll();
    }
}

void MessageQueue::DispatchAll() {
    while (!queue.empty()) {
        // The message leaves pending before delivery, so a handler may post an
        // equal message again and have it delivered again.
        NodeMessage message = std::move(queue.front());
        queue.pop_front();
        pending.erase(KeyOf(message));
        message.target->ReceiveMessage(message);
    }
}

template <typename Match> void MessageQueue::DropMatching(Match matches) {
    if (queue.empty()) {
        return;
    }
    // Dropped messages may hold the last handle to other nodes, whose
    // destructors come back here: release them only once the queue is consistent.
    std::vector<NodeMessage> dropped;
    for (auto it = queue.begin(); it != queue.end();) {
        if (matches(*it)) {
            pending.erase(KeyOf(*it));
            dropped.push_back(std::move(*it));
            it = queue.erase(it);
        } else {
            ++it;
        }
    }
}

void MessageQueue::DropMessagesFor(const Node* node) {
    DropMatching([node](const NodeMessage& message) { return message.target.get() == node; });
}

void MessageQueue::DropMessagesFor(const Slot* slot) {
    DropMatching([slot](const NodeMessage& message) { return message.slot == slot; });
}
