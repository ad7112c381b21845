/*
 * Relays an InfoChanged message the graph receives on to the slots that depend on the graph.
 */
#include "graph/Graph.h"

#include "graph/NodeRegistry.h"

void Graph::HandleMessage(const NodeMessage& message) {
    if (message.type == MessageType::InfoChanged) {
        NotifyDependants(MessageType::InfoChanged);
    }
}

LUMO_REGISTER_NODE_CLASS(Graph, "Graph", Graph)
