// The document loader on any text, with the node classes that need no GL
// context: the graph containers and constants, the time, operator and spline
// nodes, stubs, and the loader test's own classes with a slot of every kind.
// Render and timeline classes make GL objects when they are created, loaded
// or updated, and there is no context here: an input naming one of them (as
// the loader would read it) is passed over.

#include "document/LoadDocument.h"
#include "graph/Document.h"
#include "graph/Node.h"

#include <rapidjson/document.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

const std::set<std::string> GLFreeClasses = {
    "ghost",        "Document",       "Graph",          "Properties",      "Float",
    "Vec2",         "Vec3",           "Vec4",           "Matrix",          "Global Time",
    "Scene Time",   "Float To Float", "Floats To Vec3", "Floats To Vec4",  "MAdd",
    "Float Spline", "Stub",           "Doc Test Node",  "Doc Test Derived"};

// False when the loader would create a node of a class outside GLFreeClasses.
// Parsed the way the loader parses, so a text it refuses passes here and is
// refused there.
bool NamesOnlyGLFreeClasses(const std::string& text) {
    rapidjson::Document dom;
    dom.Parse(text.data(), text.size());
    if (dom.HasParseError() || !dom.IsObject()) {
        return true;
    }
    auto nodes = dom.FindMember("nodes");
    if (nodes == dom.MemberEnd() || !nodes->value.IsArray()) {
        return true;
    }
    for (const rapidjson::Value& object : nodes->value.GetArray()) {
        if (!object.IsObject()) {
            continue;
        }
        auto className = object.FindMember("node");
        if (className != object.MemberEnd() && className->value.IsString() &&
            GLFreeClasses.count(
                std::string(className->value.GetString(), className->value.GetStringLength())) == 0) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    if (!NamesOnlyGLFreeClasses(text)) {
        return -1; // not kept in the corpus
    }
    std::shared_ptr<Document> root = LoadDocument(text);
    if (root) {
        // What the player does next: every kept node evaluated once.
        std::vector<std::shared_ptr<Node>> nodes;
        CollectNodes(root, nodes);
        for (const std::shared_ptr<Node>& node : nodes) {
            node->Update();
        }
    }
    return 0;
}
