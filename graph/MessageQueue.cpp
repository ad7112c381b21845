#include "graph/MessageQueue.h"

#include "graph/Node.h"

#include <cstddef>
#include <functional>

namespace {

// Up to this many waiting messages are searched one by one for a duplicate.
constexpr size_t ShortQueue = 16;

} // namespace

MessageQueue& MessageQueue::Instance() {
    // Never destroyed: nodes released during static destruction still drop
    // their messages here.
    static MessageQueue* instance = new MessageQueue();
    return *instance;
}

size_t MessageQueue::KeyHash::operator()(const Key& key) const {
    size_t hash = std::hash<const void*>{}(std::get<0>(key));
    hash = hash * 31 + std::hash<const void*>{}(std::get<1>(key));
    hash = hash * 31 + std::hash<const void*>{}(std::get<2>(key));
    return hash * 31 + static_cast<size_t>(std::get<3>(key));
}

MessageQueue::Key MessageQueue::KeyOf(const NodeMessage& message) {
    return Key(message.target.get(), message.source.get(), message.slot, static_cast<int>(message.type));
}

bool MessageQueue::IsPending(const Key& key) const {
    if (pending) {
        return pending->count(key) != 0;
    }
    for (size_t i = head; i < queue.size(); ++i) {
        if (KeyOf(queue[i]) == key) {
            return true;
        }
    }
    return false;
}

void MessageQueue::Post(NodeMessage message) {
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    };
    if (!dispatching && head == queue.size()) {
        // Nothing waits: the message goes straight to its target, and
        // whatever its handlers post is delivered after it.
        dispatching = true;
        Reset reset{dispatching};
        message.target->ReceiveMessage(message);
        DispatchAll();
        return;
    }
    const Key key = KeyOf(message);
    if (IsPending(key)) {
        return;
    }
    queue.push_back(std::move(message));
    if (pending) {
        pending->insert(key);
    } else if (PendingCount() > ShortQueue) {
        pending = std::make_unique<std::unordered_set<Key, KeyHash>>();
        for (size_t i = head; i < queue.size(); ++i) {
            pending->insert(KeyOf(queue[i]));
        }
    }
    if (!dispatching) {
        dispatching = true;
        Reset reset{dispatching};
        DispatchAll();
    }
}

void MessageQueue::DispatchAll() {
    while (head < queue.size()) {
        // The message leaves the queue before delivery, so a handler may post
        // an equal message again and have it delivered again.
        NodeMessage message = std::move(queue[head]);
        ++head;
        ++delivered;
        if (pending) {
            pending->erase(KeyOf(message));
        }
        if (head == queue.size()) {
            queue.clear();
            head = 0;
            pending.reset();
        } else if (head >= 1024 && head * 2 >= queue.size()) {
            // A long cascade: drop the delivered front so the queue holds
            // only what waits.
            queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(head));
            head = 0;
        }
        message.target->ReceiveMessage(message);
    }
}

template <typename Match> void MessageQueue::DropMatching(Match matches) {
    if (head == queue.size()) {
        return;
    }
    // Dropped messages may hold the last handle to other nodes, whose
    // destructors come back here: release them only once the queue is consistent.
    std::vector<NodeMessage> dropped;
    size_t kept = head;
    for (size_t i = head; i < queue.size(); ++i) {
        if (matches(queue[i])) {
            if (pending) {
                pending->erase(KeyOf(queue[i]));
            }
            dropped.push_back(std::move(queue[i]));
        } else {
            if (kept != i) {
                queue[kept] = std::move(queue[i]);
            }
            ++kept;
        }
    }
    queue.resize(kept);
    if (head == queue.size()) {
        queue.clear();
        head = 0;
        pending.reset();
    }
}

void MessageQueue::DropMessagesFor(const Node* node) {
    DropMatching([node](const NodeMessage& message) { return message.target.get() == node; });
}

void MessageQueue::DropMessagesFor(const Slot* slot) {
    DropMatching([slot](const NodeMessage& message) { return message.slot == slot; });
}
