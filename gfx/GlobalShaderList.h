#pragma once

// The one list of the engine-wide shader globals. Everything else about them
// is generated from it: the GlobalUniform and GlobalSampler enumerations and
// their counts, the name tables, the required types, the fields of
// GlobalShaderParameters and the tables of where each lies in that record.
//
// The order is the numbering. Stub files (and the stubs that documents
// embed) name the globals exactly so, and the shader builder and the record
// go by the numbers: entries are never renamed or reordered.

// X(name, ValueType): the uniforms.
#define LUMO_GLOBAL_UNIFORMS(X)                                                                              \
    X(gTime, Float)                                                                                          \
    X(gCamera, Mat4)                                                                                         \
    X(gWorld, Mat4)                                                                                          \
    X(gView, Mat4)                                                                                           \
    X(gProjection, Mat4)                                                                                     \
    X(gTransformation, Mat4)                                                                                 \
    X(gSkylightCamera, Mat4)                                                                                 \
    X(gSkylightProjection, Mat4)                                                                             \
    X(gSkylightTransformation, Mat4)                                                                         \
    X(gSkylightTextureSizeRecip, Float)                                                                      \
    X(gSkylightDirection, Vec3)                                                                              \
    X(gSkylightColor, Vec3)                                                                                  \
    X(gSkylightAmbient, Float)                                                                               \
    X(gSkylightSpread, Float)                                                                                \
    X(gSkylightSampleSpread, Float)                                                                          \
    X(gSkylightBias, Float)                                                                                  \
    X(gRenderTargetSize, Vec2)                                                                               \
    X(gRenderTargetSizeRecip, Vec2)                                                                          \
    X(gViewportSize, Vec2)                                                                                   \
    X(gPixelSize, Vec2)                                                                                      \
    X(gDiffuseColor, Vec4)                                                                                   \
    X(gAmbientColor, Vec4)                                                                                   \
    X(gDepthBias, Float)                                                                                     \
    X(gGBufferSampleCount, Float)                                                                            \
    X(gPPGaussPixelSize, Vec2)                                                                               \
    X(gPPGaussRelativeSize, Vec2)                                                                            \
    X(gPPDofEnabled, Float)                                                                                  \
    X(gPPDofFocusDistance, Float)                                                                            \
    X(gPPDofBlur, Float)                                                                                     \
    X(gPPDofScale, Float)                                                                                    \
    X(gPPDofBleed, Float)                                                                                    \
    X(gDirectToScreen, Float)                                                                                \
    X(gDirectToSquare, Float)                                                                                \
    X(gFluidCurlAmount, Float)                                                                               \
    X(gFluidForceDamp, Float)                                                                                \
    X(gFluidDeltaTime, Float)                                                                                \
    X(gFluidPressureFade, Float)                                                                             \
    X(gFluidDissipation, Float)

// X(name): the textures. The sampler word a shader declares (sampler2D,
// sampler2DMS, sampler2DShadow) is its own choice, so there is no type here.
#define LUMO_GLOBAL_SAMPLERS(X)                                                                              \
    X(gSkylightTexture)                                                                                      \
    X(gDepthBufferSource)                                                                                    \
    X(gGBufferSourceA)                                                                                       \
    X(gSecondaryTexture)                                                                                     \
    X(gPPGauss)                                                                                              \
    X(gSquareTexture1)                                                                                       \
    X(gSquareTexture2)                                                                                       \
    X(gFluidVelocity1)                                                                                       \
    X(gFluidVelocity2)                                                                                       \
    X(gFluidVelocity3)                                                                                       \
    X(gFluidColor)                                                                                           \
    X(gFluidCurl)                                                                                            \
    X(gFluidDivergence)                                                                                      \
    X(gFluidPressure)
