#pragma once

#include "gfx/ValueType.h"
#include "system/EnumMapper.h"

// The engine-wide values every generated program may read, named as the
// shaders name them. The numbering is the order of the tables below and of
// the fields of GlobalShaderParameters.
enum class GlobalUniform : int {
    gTime,
    gCamera,
    gWorld,
    gView,
    gProjection,
    gTransformation,
    gSkylightCamera,
    gSkylightProjection,
    gSkylightTransformation,
    gSkylightTextureSizeRecip,
    gSkylightDirection,
    gSkylightColor,
    gSkylightAmbient,
    gSkylightSpread,
    gSkylightSampleSpread,
    gSkylightBias,
    gRenderTargetSize,
    gRenderTargetSizeRecip,
    gViewportSize,
    gPixelSize,
    gDiffuseColor,
    gAmbientColor,
    gDepthBias,
    gGBufferSampleCount,
    gPPGaussPixelSize,
    gPPGaussRelativeSize,
    gPPDofEnabled,
    gPPDofFocusDistance,
    gPPDofBlur,
    gPPDofScale,
    gPPDofBleed,
    gDirectToScreen,
    gDirectToSquare,
    gFluidCurlAmount,
    gFluidForceDamp,
    gFluidDeltaTime,
    gFluidPressureFade,
    gFluidDissipation,
};

// The engine-owned textures; the sampler word a shader declares (sampler2D,
// sampler2DMS, sampler2DShadow) is its own choice.
enum class GlobalSampler : int {
    gSkylightTexture,
    gDepthBufferSource,
    gGBufferSourceA,
    gSecondaryTexture,
    gPPGauss,
    gSquareTexture1,
    gSquareTexture2,
    gFluidVelocity1,
    gFluidVelocity2,
    gFluidVelocity3,
    gFluidColor,
    gFluidCurl,
    gFluidDivergence,
    gFluidPressure,
};

// The table sizes; the shader builder also uses them as the index of entries
// that are parameter values rather than globals.
constexpr int GlobalUniformCount = 38;
constexpr int GlobalSamplerCount = 14;

// Name tables in value order, each ended by {"", -1}; look names up with
// EnumMapper<char> (case-sensitive, by length and bytes).
extern const EnumEntry<char> GlobalUniformNames[GlobalUniformCount + 1];
extern const EnumEntry<char> GlobalSamplerNames[GlobalSamplerCount + 1];

// The type a declaration of each uniform must use, by GlobalUniform value.
extern const ValueType GlobalUniformTypes[GlobalUniformCount];
