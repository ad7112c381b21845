#include "gfx/GlobalShaderNames.h"

const EnumEntry<char> GlobalUniformNames[GlobalUniformCount + 1] = {
    {"gTime", 0},
    {"gCamera", 1},
    {"gWorld", 2},
    {"gView", 3},
    {"gProjection", 4},
    {"gTransformation", 5},
    {"gSkylightCamera", 6},
    {"gSkylightProjection", 7},
    {"gSkylightTransformation", 8},
    {"gSkylightTextureSizeRecip", 9},
    {"gSkylightDirection", 10},
    {"gSkylightColor", 11},
    {"gSkylightAmbient", 12},
    {"gSkylightSpread", 13},
    {"gSkylightSampleSpread", 14},
    {"gSkylightBias", 15},
    {"gRenderTargetSize", 16},
    {"gRenderTargetSizeRecip", 17},
    {"gViewportSize", 18},
    {"gPixelSize", 19},
    {"gDiffuseColor", 20},
    {"gAmbientColor", 21},
    {"gDepthBias", 22},
    {"gGBufferSampleCount", 23},
    {"gPPGaussPixelSize", 24},
    {"gPPGaussRelativeSize", 25},
    {"gPPDofEnabled", 26},
    {"gPPDofFocusDistance", 27},
    {"gPPDofBlur", 28},
    {"gPPDofScale", 29},
    {"gPPDofBleed", 30},
    {"gDirectToScreen", 31},
    {"gDirectToSquare", 32},
    {"gFluidCurlAmount", 33},
    {"gFluidForceDamp", 34},
    {"gFluidDeltaTime", 35},
    {"gFluidPressureFade", 36},
    {"gFluidDissipation", 37},
    {"", -1},
};

const EnumEntry<char> GlobalSamplerNames[GlobalSamplerCount + 1] = {
    {"gSkylightTexture", 0},  {"gDepthBufferSource", 1}, {"gGBufferSourceA", 2},
    {"gSecondaryTexture", 3}, {"gPPGauss", 4},           {"gSquareTexture1", 5},
    {"gSquareTexture2", 6},   {"gFluidVelocity1", 7},    {"gFluidVelocity2", 8},
    {"gFluidVelocity3", 9},   {"gFluidColor", 10},       {"gFluidCurl", 11},
    {"gFluidDivergence", 12}, {"gFluidPressure", 13},    {"", -1},
};

namespace {
constexpr ValueType F = ValueType::Float;
constexpr ValueType V2 = ValueType::Vec2;
constexpr ValueType V3 = ValueType::Vec3;
constexpr ValueType V4 = ValueType::Vec4;
constexpr ValueType M4 = ValueType::Mat4;
} // namespace

const ValueType GlobalUniformTypes[GlobalUniformCount] = {
    F,  M4, M4, M4, M4, M4, M4, M4, M4, F, // gTime .. gSkylightTextureSizeRecip
    V3, V3, F,  F,  F,  F,                 // gSkylightDirection .. gSkylightBias
    V2, V2, V2, V2, V4, V4, F,  F,         // gRenderTargetSize .. gGBufferSampleCount
    V2, V2, F,  F,  F,  F,  F,             // gPPGaussPixelSize .. gPPDofBleed
    F,  F,  F,  F,  F,  F,  F,             // gDirectToScreen .. gFluidDissipation
};
