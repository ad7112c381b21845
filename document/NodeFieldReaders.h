#pragma once

#include "graph/NodeRegistry.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class JsonFields;
class Node;

// The extension point of the document loader for members of a node object
// that only one node class has: the "value" of the constants, the "source" of
// a stub, the keys of a float spline, the payloads of "Static Mesh" and
// "Texture" nodes.
//
// A class with such members registers one reader under its display name, in
// its own .cpp file, next to its LUMO_REGISTER_NODE_CLASS, with the names of
// the members it reads:
//
//     void ReadStubFields(const JsonFields& object, const std::shared_ptr<Node>& node) { ... }
//     LUMO_REGISTER_NODE_FIELD_READER(StubNode, "Stub", ReadStubFields, "source")
//
// The names are what `lumo-check --classes` lists as the class's members, and
// what the authoring module writes beside a node's slots, so a reader that
// starts reading another member names it there too.
//
// Contract, as the loader calls it in its first pass:
// - It runs once per node object whose "node" is exactly that display name,
//   right after the node was created and its "name" and "position" applied.
//   The node is the one the registry created for the name, so it is of that
//   class exactly (classes derived from it register their own reader, or none).
//   Ghosts never reach a reader.
// - No connection of the document exists yet; every node of the document
//   before this one exists. A reader may call Node::Update on its node (a stub
//   does, so that the second pass can name the parameter slots its text makes).
// - It reads only its own members, through `object` (which names the node in
//   its messages). A member that is missing or of the wrong kind is reported
//   (JsonFields does that) and leaves the node as its constructor made it;
//   loading goes on with the next node. Nothing may throw out of a reader.
// - A reader that allocates for an embedded payload first charges its size
//   with object.ChargePayload and gives the node nothing when that fails.
using NodeFieldReader = void (*)(const JsonFields& object, const std::shared_ptr<Node>& node);

// Display name -> reader. Filled during static initialisation, read-only after.
class NodeFieldReaders {
public:
    static NodeFieldReaders& Instance();

    // A second reader for the same name replaces the first.
    void Register(const std::string& className, NodeFieldReader reader, std::vector<std::string> members);
    // Null when the class has no members of its own.
    NodeFieldReader Find(std::string_view className) const;
    // The members the class's reader reads, in the order it registered them;
    // empty when it has none.
    const std::vector<std::string>& Members(std::string_view className) const;

private:
    NodeFieldReaders() = default;

    struct Entry {
        NodeFieldReader reader = nullptr;
        std::vector<std::string> members;
    };
    std::unordered_map<std::string, Entry, StringViewHash, std::equal_to<>> readers;
};

// Registers on construction; one static instance per reader.
struct NodeFieldReaderRegistration {
    NodeFieldReaderRegistration(const char* className, NodeFieldReader reader,
                                std::vector<std::string> members) {
        NodeFieldReaders::Instance().Register(className, reader, std::move(members));
    }
};

// The arguments after Function are the member names (string literals), or
// one std::vector<std::string> of them.
#define LUMO_REGISTER_NODE_FIELD_READER(Name, ClassName, Function, ...)                                      \
    namespace {                                                                                              \
    const NodeFieldReaderRegistration nodeFieldReader_##Name{ClassName, Function,                            \
                                                             std::vector<std::string>{__VA_ARGS__}};         \
    }
