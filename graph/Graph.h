#pragma once

#include "graph/Node.h"
#include "graph/Slot.h"

// Groups nodes so that they stay reachable from the document.
class Graph : public Node {
public:
    Graph() = default;

    void HandleMessage(const NodeMessage& message) override;

    Slot nodes{
        this,
        "nodes",
        {.multi = true,
         .meaning = "the nodes the graph keeps; a node no graph or root reaches does not outlive loading"}};
};
