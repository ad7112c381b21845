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
struct NodeMessage {
    std::shared_ptr<Node> source; // may be null
    std::shared_ptr<Node> target;
    Slot* slot = nullptr; // may be null
    MessageType type = MessageType::ConnectionChanged;
};
