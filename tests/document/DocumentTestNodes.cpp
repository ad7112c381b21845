/*
 * Registers the two test node classes and gives "Doc Test Node" a field reader that records, in
 * one shared list, the optional "tag" member together with the node's name, position and
 * multi-slot connection count as they stand when the reader runs. DocumentKeeping wraps node
 * objects in document text with a graph (id 1000) that connects the chosen ids and a root (id
 * 1001), and KeptNodes reads that graph's connections back out of the loaded root.
 */
#include "document/DocumentTestNodes.h"

#include "document/JsonFields.h"
#include "document/NodeFieldReaders.h"
#include "graph/NodeRegistry.h"

LUMO_REGISTER_NODE_CLASS(DocTestNode, "Doc Test Node", DocTestNode)
LUMO_REGISTER_NODE_CLASS(DocTestDerivedNode, "Doc Test Derived", DocTestDerivedNode)

std::vector<DocTestReaderCall>& DocTestReaderCalls() {
    // A function-local static, so every test appends to the same list; nothing here clears it, so
    // entries from earlier loads stay.
    static std::vector<DocTestReaderCall> calls;
    return calls;
}

namespace {

void ReadDocTestNode(const JsonFields& object, const std::shared_ptr<Node>& node) {
    int32_t tag = -1;
    object.Read("tag", tag, JsonFields::Need::Optional);
    // A reference dynamic_cast throws std::bad_cast if the node is not a DocTestNode.
    auto& testNode = dynamic_cast<DocTestNode&>(*node);
    DocTestReaderCalls().push_back(
        {tag, node->GetName(), node->GetPosition(), testNode.multi.GetConnections().size(), node});
}

} // namespace

LUMO_REGISTER_NODE_FIELD_READER(DocTestNode, "Doc Test Node", ReadDocTestNode, "tag")

std::string DocumentKeeping(const std::string& nodes, const std::vector<int>& keep) {
    std::string ids;
    for (int id : keep) {
        // The separator goes only between ids, so the keep list {1, 2} gives "1, 2".
        ids += (ids.empty() ? "" : ", ") + std::to_string(id);
    }
    std::string text = "{\"nodes\": [";
    text += nodes;
    // With no node objects, no comma is written and the graph becomes the array's first element.
    if (!nodes.empty()) {
        text += ",\n";
    }
    text += "{\"node\": \"Graph\", \"id\": 1000, \"slots\": {\"nodes\": {\"connect\": [" + ids + "]}}},\n";
    text += "{\"node\": \"Document\", \"id\": 1001, \"slots\": {\"graphs\": {\"connect\": [1000]}}}]}";
    return text;
}

std::vector<std::shared_ptr<Node>> KeptNodes(const std::shared_ptr<Document>& root) {
    // A failed load gives a null root, so both that case and a root without a graph yield an empty
    // list.
    if (!root || root->graphs.GetConnections().empty()) {
        return {};
    }
    auto* graph = dynamic_cast<Graph*>(root->graphs.GetConnections().front().get());
    return graph ? graph->nodes.GetConnections() : std::vector<std::shared_ptr<Node>>{};
}
