#pragma once

#include "document/LoadDocument.h"
#include "graph/Document.h"
#include "graph/PropertiesNode.h"
#include "graph/TypedSlot.h"
#include "graph/ValueSlot.h"

#include <memory>
#include <string>
#include <vector>

// A node with one slot of every kind the loader treats differently.
class DocTestNode : public Node {
public:
    Slot single{this, "single"};
    Slot multi{this, "multi", {.multi = true}};
    ValueSlot<float> real{this, "float"};
    ValueSlot<std::string> text{this, "string"};
    ValueSlot<Vec2> vec2{this, "vec2"};
    ValueSlot<Vec3> vec3{this, "vec3"};
    ValueSlot<Vec4> vec4{this, "vec4"};
    TypedSlot<PropertiesNode> properties{this, "properties"};
};

// Registered under its own name and given no field reader: the reader of
// "Doc Test Node" must not run for it.
class DocTestDerivedNode : public DocTestNode {};

// What the field reader of "Doc Test Node" saw, in call order.
struct DocTestReaderCall {
    int tag;
    std::string name;
    Vec2 position;
    size_t multiConnections;
    std::weak_ptr<Node> node;
};
std::vector<DocTestReaderCall>& DocTestReaderCalls();

// The document {"nodes": [nodes..., a graph holding the kept ids, the root]}.
// The graph and the root take the ids 1000 and 1001.
std::string DocumentKeeping(const std::string& nodes, const std::vector<int>& keep);

// The kept nodes of a document made by DocumentKeeping, in keep order (those
// that were connected).
std::vector<std::shared_ptr<Node>> KeptNodes(const std::shared_ptr<Document>& root);
