#include "shaders/ShaderLibrary.h"

#include "shaders/StubNode.h"

std::unique_ptr<ShaderLibrary> TheShaderLibrary;

ShaderLibrary::~ShaderLibrary() {
    for (auto& [key, stub] : stubs) {
        stub->DisconnectDependants();
    }
    stubs.clear();
}

void ShaderLibrary::Set(const std::string& key, const std::string& text) {
    std::shared_ptr<StubNode>& stub = stubs[key];
    if (!stub) {
        stub = std::make_shared<StubNode>();
    }
    stub->GetSourceSlot().DefaultNode()->SetValue(text);
}

std::shared_ptr<StubNode> ShaderLibrary::Get(const std::string& key) const {
    return stubs.at(key);
}
