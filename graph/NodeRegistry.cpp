/*
 * Maps node class names and dynamic C++ types to their registered NodeClass entries; Register
 * fills both maps, and lookups go by name, by a node's runtime type, or return all names sorted.
 */
#include "graph/NodeRegistry.h"

#include "graph/Node.h"

#include <algorithm>
#include <stdexcept>

NodeRegistry& NodeRegistry::Instance() {
    // Allocated and never freed, so the registry outlives static destruction.
    static NodeRegistry* instance = new NodeRegistry();
    return *instance;
}

// A later registration under the same name or type replaces the earlier one.
void NodeRegistry::Register(const NodeClass* nodeClass, const std::type_info& type) {
    byName[nodeClass->GetName()] = nodeClass;
    byType[std::type_index(type)] = nodeClass;
}

const NodeClass* NodeRegistry::FindByName(std::string_view name) const {
    auto it = byName.find(name);
    return it == byName.end() ? nullptr : it->second;
}

const NodeClass& NodeRegistry::FindByType(const Node& node) const {
    const NodeClass* found = TryFindByType(node);
    if (!found) {
        throw std::out_of_range("invalid unordered_map<K, T> key");
    }
    return *found;
}

const NodeClass* NodeRegistry::TryFindByType(const Node& node) const {
    // typeid of the reference yields the dynamic type, so only the exact most-derived class
    // matches, not a registered base.
    auto it = byType.find(std::type_index(typeid(node)));
    return it == byType.end() ? nullptr : it->second;
}

std::vector<std::string> NodeRegistry::ClassNames() const {
    std::vector<std::string> names;
    names.reserve(byName.size());
    for (const auto& entry : byName) {
        names.push_back(entry.first);
    }
    // Sorted, whatever order byName keeps.
    std::sort(names.begin(), names.end());
    return names;
}
