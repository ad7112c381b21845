#include "gfx/GlobalShaderParameters.h"

#include <type_traits>

// offsetof is only defined for standard-layout types.
static_assert(std::is_standard_layout_v<GlobalShaderParameters>);

#define LUMO_UNIFORM_AT(name) offsetof(GlobalShaderParameters, name)

const size_t GlobalUniformOffsets[GlobalUniformCount] = {
    LUMO_UNIFORM_AT(gTime),
    LUMO_UNIFORM_AT(gCamera),
    LUMO_UNIFORM_AT(gWorld),
    LUMO_UNIFORM_AT(gView),
    LUMO_UNIFORM_AT(gProjection),
    LUMO_UNIFORM_AT(gTransformation),
    LUMO_UNIFORM_AT(gSkylightCamera),
    LUMO_UNIFORM_AT(gSkylightProjection),
    LUMO_UNIFORM_AT(gSkylightTransformation),
    LUMO_UNIFORM_AT(gSkylightTextureSizeRecip),
    LUMO_UNIFORM_AT(gSkylightDirection),
    LUMO_UNIFORM_AT(gSkylightColor),
    LUMO_UNIFORM_AT(gSkylightAmbient),
    LUMO_UNIFORM_AT(gSkylightSpread),
    LUMO_UNIFORM_AT(gSkylightSampleSpread),
    LUMO_UNIFORM_AT(gSkylightBias),
    LUMO_UNIFORM_AT(gRenderTargetSize),
    LUMO_UNIFORM_AT(gRenderTargetSizeRecip),
    LUMO_UNIFORM_AT(gViewportSize),
    LUMO_UNIFORM_AT(gPixelSize),
    LUMO_UNIFORM_AT(gDiffuseColor),
    LUMO_UNIFORM_AT(gAmbientColor),
    LUMO_UNIFORM_AT(gDepthBias),
    LUMO_UNIFORM_AT(gGBufferSampleCount),
    LUMO_UNIFORM_AT(gPPGaussPixelSize),
    LUMO_UNIFORM_AT(gPPGaussRelativeSize),
    LUMO_UNIFORM_AT(gPPDofEnabled),
    LUMO_UNIFORM_AT(gPPDofFocusDistance),
    LUMO_UNIFORM_AT(gPPDofBlur),
    LUMO_UNIFORM_AT(gPPDofScale),
    LUMO_UNIFORM_AT(gPPDofBleed),
    LUMO_UNIFORM_AT(gDirectToScreen),
    LUMO_UNIFORM_AT(gDirectToSquare),
    LUMO_UNIFORM_AT(gFluidCurlAmount),
    LUMO_UNIFORM_AT(gFluidForceDamp),
    LUMO_UNIFORM_AT(gFluidDeltaTime),
    LUMO_UNIFORM_AT(gFluidPressureFade),
    LUMO_UNIFORM_AT(gFluidDissipation),
};

#undef LUMO_UNIFORM_AT

std::shared_ptr<Texture> GlobalShaderParameters::*const GlobalSamplerMembers[GlobalSamplerCount] = {
    &GlobalShaderParameters::gSkylightTexture, &GlobalShaderParameters::gDepthBufferSource,
    &GlobalShaderParameters::gGBufferSourceA,  &GlobalShaderParameters::gSecondaryTexture,
    &GlobalShaderParameters::gPPGauss,         &GlobalShaderParameters::gSquareTexture1,
    &GlobalShaderParameters::gSquareTexture2,  &GlobalShaderParameters::gFluidVelocity1,
    &GlobalShaderParameters::gFluidVelocity2,  &GlobalShaderParameters::gFluidVelocity3,
    &GlobalShaderParameters::gFluidColor,      &GlobalShaderParameters::gFluidCurl,
    &GlobalShaderParameters::gFluidDivergence, &GlobalShaderParameters::gFluidPressure,
};

const void* GlobalUniformData(const GlobalShaderParameters& parameters, int index) {
    if (index < 0 || index >= GlobalUniformCount) {
        return nullptr;
    }
    return reinterpret_cast<const unsigned char*>(&parameters) + GlobalUniformOffsets[index];
}

const std::shared_ptr<Texture>& GlobalTexture(const GlobalShaderParameters& parameters, int index) {
    static const std::shared_ptr<Texture> none;
    if (index < 0 || index >= GlobalSamplerCount) {
        return none;
    }
    return parameters.*GlobalSamplerMembers[index];
}
