#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

class Node;

// Lets a map keyed by std::string be searched with a string_view (a name
// read straight out of a document) without building a string first.
struct StringViewHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// Knows how to create nodes of one class. One static instance per registered
// class, named NodeClass_ + the node class name.
class NodeClass {
public:
    explicit NodeClass(std::string name) : name(std::move(name)) {}
    virtual ~NodeClass() = default;

    const std::string& GetName() const { return name; }
    // A new node, already owned by the returned handle.
    virtual std::shared_ptr<Node> Create() const = 0;

private:
    std::string name;
};

// Display name -> class and run-time type -> class. Filled during static
// initialisation, read-only afterwards.
class NodeRegistry {
public:
    static NodeRegistry& Instance();

    void Register(const NodeClass* nodeClass, const std::type_info& type);
    // Null when no class has that display name (names are case-sensitive).
    const NodeClass* FindByName(std::string_view name) const;
    // The class of the node's most derived type. Throws std::out_of_range for
    // an unregistered type.
    const NodeClass& FindByType(const Node& node) const;
    // Like FindByType, but null for an unregistered type.
    const NodeClass* TryFindByType(const Node& node) const;

    size_t Size() const { return byName.size(); }
    // Every display name, sorted.
    std::vector<std::string> ClassNames() const;

private:
    NodeRegistry() = default;

    std::unordered_map<std::string, const NodeClass*, StringViewHash, std::equal_to<>> byName;
    std::unordered_map<std::type_index, const NodeClass*> byType;
};

// Declares NodeClass_<Name> for the node type given last and registers one
// static instance under the display name. Use once, in the node's .cpp file.
#define LUMO_REGISTER_NODE_CLASS(Name, DisplayName, ...)                                                     \
    namespace {                                                                                              \
    class NodeClass_##Name final : public NodeClass {                                                        \
    public:                                                                                                  \
        NodeClass_##Name() : NodeClass(DisplayName) {                                                        \
            NodeRegistry::Instance().Register(this, typeid(__VA_ARGS__));                                    \
        }                                                                                                    \
        std::shared_ptr<Node> Create() const override { return std::make_shared<__VA_ARGS__>(); }            \
    };                                                                                                       \
    const NodeClass_##Name nodeClassInstance_##Name;                                                         \
    }
