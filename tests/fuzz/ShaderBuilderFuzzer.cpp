// The shader builder on stubs made from the input: the text up to the first 0
// byte is the vertex stub, the rest the fragment stub. When the input's first
// byte is odd, the vertex stub also feeds the first parameter of the fragment
// stub that takes a stub, so stub-to-stub connections are walked too. The
// library holds the engine's own "uber". Nothing is compiled: no GL.

#include "shaders/ShaderBuilder.h"
#include "shaders/ShaderLibrary.h"
#include "shaders/StubNode.h"
#include "system/File.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void StartLibrary() {
    TheShaderLibrary = std::make_unique<ShaderLibrary>();
    System::FileBuffer uber = System::ReadFile(LUMO_SOURCE_DIR "/engine/main/uber.shader");
    TheShaderLibrary->Set("uber", uber ? std::string(uber.View()) : std::string(":name \"uber\"\n"));
}

std::shared_ptr<StubNode> MakeStub(const std::string& text) {
    auto stub = std::make_shared<StubNode>();
    stub->SetSource(text);
    return stub;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!TheShaderLibrary) {
        StartLibrary();
    }
    std::string input(reinterpret_cast<const char*>(data), size);
    size_t split = input.find('\0');
    std::string vertexText = input.substr(0, split);
    std::string fragmentText = split == std::string::npos ? std::string() : input.substr(split + 1);

    std::shared_ptr<StubNode> vertex = MakeStub(vertexText);
    std::shared_ptr<StubNode> fragment = MakeStub(fragmentText);
    if (size > 0 && (data[0] & 1) != 0) {
        for (const auto& [parameter, slot] : fragment->GetParamSlots()) {
            if (slot && slot->AcceptsNode(vertex)) {
                slot->Connect(vertex);
                break;
            }
        }
    }
    ShaderBuilder::FromStubs(vertex, fragment);
    fragment->DisconnectDependants();
    vertex->DisconnectDependants();
    return 0;
}
