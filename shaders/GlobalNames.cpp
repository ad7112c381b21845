#include "shaders/GlobalNames.h"

#include <array>

// Stand-in for the graphics layer's parameter tables until they exist.
namespace {

struct UniformEntry {
    std::string_view name;
    ValueType type;
};

constexpr std::array<UniformEntry, 38> Uniforms = {{
    {"gTime", ValueType::Float},
    {"gCamera", ValueType::Mat4},
    {"gWorld", ValueType::Mat4},
    {"gView", ValueType::Mat4},
    {"gProjection", ValueType::Mat4},
    {"gTransformation", ValueType::Mat4},
    {"gSkylightCamera", ValueType::Mat4},
    {"gSkylightProjection", ValueType::Mat4},
    {"gSkylightTransformation", ValueType::Mat4},
    {"gSkylightTextureSizeRecip", ValueType::Float},
    {"gSkylightDirection", ValueType::Vec3},
    {"gSkylightColor", ValueType::Vec3},
    {"gSkylightAmbient", ValueType::Float},
    {"gSkylightSpread", ValueType::Float},
    {"gSkylightSampleSpread", ValueType::Float},
    {"gSkylightBias", ValueType::Float},
    {"gRenderTargetSize", ValueType::Vec2},
    {"gRenderTargetSizeRecip", ValueType::Vec2},
    {"gViewportSize", ValueType::Vec2},
    {"gPixelSize", ValueType::Vec2},
    {"gDiffuseColor", ValueType::Vec4},
    {"gAmbientColor", ValueType::Vec4},
    {"gDepthBias", ValueType::Float},
    {"gGBufferSampleCount", ValueType::Float},
    {"gPPGaussPixelSize", ValueType::Vec2},
    {"gPPGaussRelativeSize", ValueType::Vec2},
    {"gPPDofEnabled", ValueType::Float},
    {"gPPDofFocusDistance", ValueType::Float},
    {"gPPDofBlur", ValueType::Float},
    {"gPPDofScale", ValueType::Float},
    {"gPPDofBleed", ValueType::Float},
    {"gDirectToScreen", ValueType::Float},
    {"gDirectToSquare", ValueType::Float},
    {"gFluidCurlAmount", ValueType::Float},
    {"gFluidForceDamp", ValueType::Float},
    {"gFluidDeltaTime", ValueType::Float},
    {"gFluidPressureFade", ValueType::Float},
    {"gFluidDissipation", ValueType::Float},
}};

constexpr std::array<std::string_view, 14> Samplers = {
    "gSkylightTexture", "gDepthBufferSource", "gGBufferSourceA",  "gSecondaryTexture", "gPPGauss",
    "gSquareTexture1",  "gSquareTexture2",    "gFluidVelocity1",  "gFluidVelocity2",   "gFluidVelocity3",
    "gFluidColor",      "gFluidCurl",         "gFluidDivergence", "gFluidPressure",
};

} // namespace

namespace GlobalNames {

int FindUniform(std::string_view name) {
    for (size_t i = 0; i < Uniforms.size(); ++i) {
        if (Uniforms[i].name == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int FindSampler(std::string_view name) {
    for (size_t i = 0; i < Samplers.size(); ++i) {
        if (Samplers[i] == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

ValueType UniformType(int globalIndex) {
    return globalIndex >= 0 && globalIndex < static_cast<int>(Uniforms.size()) ? Uniforms[globalIndex].type
                                                                               : ValueType::Float;
}

} // namespace GlobalNames
