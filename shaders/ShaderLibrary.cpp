/*
 * Keeps one stub node per key: Set creates or refills a node, Get finds one and reports misses,
 * and destruction disconnects dependants before the nodes are released.
 */
#include "shaders/ShaderLibrary.h"

#include "shaders/StubNode.h"
#include "system/Log.h"
#include "system/LogPlace.h"

std::unique_ptr<ShaderLibrary> TheShaderLibrary;

ShaderLibrary::~ShaderLibrary() {
    for (auto& [key, stub] : stubs) {
        stub->DisconnectDependants();
    }
    stubs.clear();
}

void ShaderLibrary::Set(const std::string& key, const std::string& text) {
    // operator[] inserts a null entry for a new key, filled below; a known key keeps its node.
    std::shared_ptr<StubNode>& stub = stubs[key];
    if (!stub) {
        stub = std::make_shared<StubNode>();
    }
    LogPlaceScope place({.stub = key.c_str()});
    stub->GetSourceSlot().SetDefault(text);
}

std::shared_ptr<StubNode> ShaderLibrary::Get(const std::string& key) const {
    auto found = stubs.find(key);
    if (found == stubs.end()) {
        LogPlaceScope place({.stub = key.c_str()});
        LOG_ERROR("No shader stub \"%s\" in the library (engine/main/%s.shader)", key.c_str(), key.c_str());
        return nullptr;
    }
    return found->second;
}
