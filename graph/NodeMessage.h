#pragma once

#include <memory>

class Node;
class Slot;

// Message type numbers are fixed; node types test them by value.
enum class MessageType : int {
    ConnectionChanged = 1,
    GhostExposureChanged = 2,
    InputsChanged = 3,
    InterfaceChanged = 4,
    ValueChanged = 5,
    OutputChanged = 6,
    InfoChanged = 7,
    SceneTime = 10,
};

// Holding shared handles keeps source and target alive while the message waits.
// The slot is not owned: a slot that is destroyed takes every waiting message
// naming it out of the queue, so no handler is handed a slot that is gone.
struct NodeMessage {
    std::shared_ptr<Node> source; // may be null
    std::shared_ptr<Node> target;
    Slot* slot = nullptr; // may be null
    MessageType type = MessageType::ConnectionChanged;
};
