#pragma once

#include "gfx/GlobalShaderNames.h"
#include "math/Matrix.h"
#include "math/Vector.h"

#include <cstddef>
#include <memory>

class Texture;

// The engine-wide values handed down the render path; renderers keep their
// own copies and change fields before each use (a copy shares the textures).
// Fields are named and ordered like the GlobalUniform and GlobalSampler
// tables; matrices start as the identity, everything else as zero or null.
struct GlobalShaderParameters {
    float gTime = 0.0f;
    Matrix gCamera;
    Matrix gWorld;
    Matrix gView;
    Matrix gProjection;
    Matrix gTransformation;
    Matrix gSkylightCamera;
    Matrix gSkylightProjection;
    Matrix gSkylightTransformation;
    float gSkylightTextureSizeRecip = 0.0f;
    Vec3 gSkylightDirection;
    Vec3 gSkylightColor;
    float gSkylightAmbient = 0.0f;
    float gSkylightSpread = 0.0f;
    float gSkylightSampleSpread = 0.0f;
    float gSkylightBias = 0.0f;
    Vec2 gRenderTargetSize;
    Vec2 gRenderTargetSizeRecip;
    Vec2 gViewportSize;
    Vec2 gPixelSize;
    Vec4 gDiffuseColor;
    Vec4 gAmbientColor;
    float gDepthBias = 0.0f;
    float gGBufferSampleCount = 0.0f;
    Vec2 gPPGaussPixelSize;
    Vec2 gPPGaussRelativeSize;
    float gPPDofEnabled = 0.0f;
    float gPPDofFocusDistance = 0.0f;
    float gPPDofBlur = 0.0f;
    float gPPDofScale = 0.0f;
    float gPPDofBleed = 0.0f;
    float gDirectToScreen = 0.0f;
    float gDirectToSquare = 0.0f;
    float gFluidCurlAmount = 0.0f;
    float gFluidForceDamp = 0.0f;
    float gFluidDeltaTime = 0.0f;
    float gFluidPressureFade = 0.0f;
    float gFluidDissipation = 0.0f;

    std::shared_ptr<Texture> gSkylightTexture;
    std::shared_ptr<Texture> gDepthBufferSource;
    std::shared_ptr<Texture> gGBufferSourceA;
    std::shared_ptr<Texture> gSecondaryTexture;
    std::shared_ptr<Texture> gPPGauss;
    std::shared_ptr<Texture> gSquareTexture1;
    std::shared_ptr<Texture> gSquareTexture2;
    std::shared_ptr<Texture> gFluidVelocity1;
    std::shared_ptr<Texture> gFluidVelocity2;
    std::shared_ptr<Texture> gFluidVelocity3;
    std::shared_ptr<Texture> gFluidColor;
    std::shared_ptr<Texture> gFluidCurl;
    std::shared_ptr<Texture> gFluidDivergence;
    std::shared_ptr<Texture> gFluidPressure;
};

// Where each global lies in the record, by table value: the byte offset of
// each uniform (it takes ValueTypeSize(GlobalUniformTypes[i]) bytes there) and
// the member holding each texture.
extern const size_t GlobalUniformOffsets[GlobalUniformCount];
extern std::shared_ptr<Texture> GlobalShaderParameters::*const GlobalSamplerMembers[GlobalSamplerCount];

// The bytes of uniform index (0 to 37) in the record; null for any other index.
const void* GlobalUniformData(const GlobalShaderParameters& parameters, int index);
// The texture of sampler index (0 to 13); null for any other index.
const std::shared_ptr<Texture>& GlobalTexture(const GlobalShaderParameters& parameters, int index);
