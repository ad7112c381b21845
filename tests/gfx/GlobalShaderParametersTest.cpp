/*
 * Tests the GlobalShaderParameters record against the tables that let stubs and documents address
 * its fields by number. GlobalUniformData returns a pointer into the record, found through
 * GlobalUniformOffsets, for a uniform index. GlobalTexture returns the shared_ptr field named by
 * GlobalSamplerMembers for a sampler index. Both return null for an index outside their table. The
 * tests write known values and compare bytes, check that the offsets rise without overlap, and
 * finally list every uniform and sampler by hand, so any reordering of an enum, name, type or
 * offset table fails on its own row.
 */
#include "gfx/GlobalShaderParameters.h"
#include "gfx/OpenGLAPI.h"
#include "gfx/Texture.h"
#include "support/DeviceTestContext.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <iterator>
#include <vector>

// No device is needed here: plain values are written to fields and read back through the position
// table.
TEST(GlobalShaderParameters, PositionTableFindsEachNamedUniform) {
    GlobalShaderParameters parameters;
    parameters.gTime = 1.5f;
    parameters.gSkylightDirection = Vec3(1.0f, 2.0f, 3.0f);
    parameters.gPixelSize = Vec2(0.25f, 0.5f);
    parameters.gAmbientColor = Vec4(4.0f, 5.0f, 6.0f, 7.0f);
    parameters.gGBufferSampleCount = 4.0f;
    parameters.gFluidDissipation = -2.0f;
    // Only one element of the projection changes; the expected row shows that the rest keep the
    // identity the record starts with, with 9 at index 3.
    parameters.gSkylightProjection.m[3] = 9.0f;
    struct Case {
        GlobalUniform uniform;
        std::vector<float> floats;
    };
    const Case cases[] = {
        {GlobalUniform::gTime, {1.5f}},
        {GlobalUniform::gSkylightDirection, {1.0f, 2.0f, 3.0f}},
        {GlobalUniform::gPixelSize, {0.25f, 0.5f}},
        {GlobalUniform::gAmbientColor, {4.0f, 5.0f, 6.0f, 7.0f}},
        {GlobalUniform::gGBufferSampleCount, {4.0f}},
        {GlobalUniform::gFluidDissipation, {-2.0f}},
        {GlobalUniform::gSkylightProjection, {1, 0, 0, 9, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        int index = static_cast<int>(c.uniform);
        SCOPED_TRACE(GlobalUniformNames[index].name);
        // The table type's size must equal the expected float count times 4 bytes, or the memcmp
        // below would compare the wrong length; Vec3 gives 12 bytes for three floats.
        ASSERT_EQ(static_cast<size_t>(ValueTypeSize(GlobalUniformTypes[index])), c.floats.size() * 4);
        // GlobalUniformData returns the field's address, whose bytes are compared with the
        // expected floats.
        EXPECT_EQ(std::memcmp(GlobalUniformData(parameters, index), c.floats.data(), c.floats.size() * 4), 0);
    }
    // -1 and GlobalUniformCount lie just outside the table on either side.
    EXPECT_EQ(GlobalUniformData(parameters, -1), nullptr);
    EXPECT_EQ(GlobalUniformData(parameters, GlobalUniformCount), nullptr);
}

TEST(GlobalShaderParameters, UniformsLieInTableOrderWithoutOverlap) {
    // end is the byte where the previous uniform stops; each offset must be at or past it, so
    // offsets rise in table order and no two uniforms share bytes.
    size_t end = 0;
    for (int i = 0; i < GlobalUniformCount; ++i) {
        SCOPED_TRACE(GlobalUniformNames[i].name);
        EXPECT_GE(GlobalUniformOffsets[i], end);
        end = GlobalUniformOffsets[i] + static_cast<size_t>(ValueTypeSize(GlobalUniformTypes[i]));
    }
    // Every uniform ends before gSkylightTexture, so the block of values lies ahead of the texture
    // pointers in the record.
    EXPECT_LE(end, offsetof(GlobalShaderParameters, gSkylightTexture));
}

TEST(GlobalShaderParameters, TextureTableFindsEachNamedTextureAndCopiesShareThem) {
    REQUIRE_DEVICE();
    GlobalShaderParameters parameters;
    // A default record holds no textures.
    for (int i = 0; i < GlobalSamplerCount; ++i) {
        EXPECT_EQ(GlobalTexture(parameters, i), nullptr);
    }
    auto skylight = TheDevice->CreateTexture(1, 1, TextureFormat::Depth, nullptr, false, false, false);
    auto pressure = TheDevice->CreateTexture(1, 1, TextureFormat::RGBA32F, nullptr, false, false, false);
    parameters.gSkylightTexture = skylight;
    parameters.gFluidPressure = pressure;
    // Copying the record copies its shared_ptrs, so the copy refers to the same texture objects.
    GlobalShaderParameters copy = parameters;
    EXPECT_EQ(GlobalTexture(copy, static_cast<int>(GlobalSampler::gSkylightTexture)), skylight);
    EXPECT_EQ(GlobalTexture(copy, static_cast<int>(GlobalSampler::gFluidPressure)), pressure);
    EXPECT_EQ(GlobalTexture(copy, static_cast<int>(GlobalSampler::gPPGauss)), nullptr);
    EXPECT_EQ(GlobalTexture(copy, GlobalSamplerCount), nullptr);
    // Three owners: the local skylight, the original record and the copy.
    EXPECT_EQ(skylight.use_count(), 3);
}

// Every global, written out here by hand in the order stubs and documents
// number them: the enumerator, the name table, the type table, the offset
// table and the record's field agree row by row.
TEST(GlobalShaderParameters, EveryRowOfTheListAgrees) {
    // One hand-written row per uniform, with the field's offset and size taken from the record
    // itself.
    struct Uniform {
        const char* name;
        GlobalUniform value;
        ValueType type;
        size_t offset;
        size_t fieldSize;
    };
// #name gives the name string, and the same identifier names the enumerator and the record field,
// so a row cannot mix up two globals.
#define UNIFORM_ROW(name, type)                                                                              \
    Uniform {                                                                                                \
#name, GlobalUniform::name, ValueType::type, offsetof(GlobalShaderParameters, name),                 \
            sizeof(GlobalShaderParameters::name)                                                             \
    }
    const Uniform uniforms[] = {
        UNIFORM_ROW(gTime, Float),
        UNIFORM_ROW(gCamera, Mat4),
        UNIFORM_ROW(gWorld, Mat4),
        UNIFORM_ROW(gView, Mat4),
        UNIFORM_ROW(gProjection, Mat4),
        UNIFORM_ROW(gTransformation, Mat4),
        UNIFORM_ROW(gSkylightCamera, Mat4),
        UNIFORM_ROW(gSkylightProjection, Mat4),
        UNIFORM_ROW(gSkylightTransformation, Mat4),
        UNIFORM_ROW(gSkylightTextureSizeRecip, Float),
        UNIFORM_ROW(gSkylightDirection, Vec3),
        UNIFORM_ROW(gSkylightColor, Vec3),
        UNIFORM_ROW(gSkylightAmbient, Float),
        UNIFORM_ROW(gSkylightSpread, Float),
        UNIFORM_ROW(gSkylightSampleSpread, Float),
        UNIFORM_ROW(gSkylightBias, Float),
        UNIFORM_ROW(gRenderTargetSize, Vec2),
        UNIFORM_ROW(gRenderTargetSizeRecip, Vec2),
        UNIFORM_ROW(gViewportSize, Vec2),
        UNIFORM_ROW(gPixelSize, Vec2),
        UNIFORM_ROW(gDiffuseColor, Vec4),
        UNIFORM_ROW(gAmbientColor, Vec4),
        UNIFORM_ROW(gDepthBias, Float),
        UNIFORM_ROW(gGBufferSampleCount, Float),
        UNIFORM_ROW(gPPGaussPixelSize, Vec2),
        UNIFORM_ROW(gPPGaussRelativeSize, Vec2),
        UNIFORM_ROW(gPPDofEnabled, Float),
        UNIFORM_ROW(gPPDofFocusDistance, Float),
        UNIFORM_ROW(gPPDofBlur, Float),
        UNIFORM_ROW(gPPDofScale, Float),
        UNIFORM_ROW(gPPDofBleed, Float),
        UNIFORM_ROW(gDirectToScreen, Float),
        UNIFORM_ROW(gDirectToSquare, Float),
        UNIFORM_ROW(gFluidCurlAmount, Float),
        UNIFORM_ROW(gFluidForceDamp, Float),
        UNIFORM_ROW(gFluidDeltaTime, Float),
        UNIFORM_ROW(gFluidPressureFade, Float),
        UNIFORM_ROW(gFluidDissipation, Float),
    };
#undef UNIFORM_ROW
    // The count is pinned so that a global added to the enum without a row here fails.
    ASSERT_EQ(GlobalUniformCount, 38);
    ASSERT_EQ(std::size(uniforms), static_cast<size_t>(GlobalUniformCount));
    GlobalShaderParameters parameters;
    for (int i = 0; i < GlobalUniformCount; ++i) {
        const Uniform& row = uniforms[i];
        SCOPED_TRACE(row.name);
        // Rows are written in table order, so the row's position must equal its enumerator.
        EXPECT_EQ(static_cast<int>(row.value), i);
        EXPECT_STREQ(GlobalUniformNames[i].name, row.name);
        EXPECT_EQ(GlobalUniformNames[i].value, i);
        EXPECT_EQ(GlobalUniformTypes[i], row.type);
        EXPECT_EQ(GlobalUniformOffsets[i], row.offset);
        // The table type's size must match the real field's size; a Mat4 field of 16 floats is 64
        // bytes.
        EXPECT_EQ(static_cast<size_t>(ValueTypeSize(row.type)), row.fieldSize);
        // The position table must lead to the field's own address in this record, not only to an
        // equal value.
        EXPECT_EQ(GlobalUniformData(parameters, i), reinterpret_cast<const char*>(&parameters) + row.offset);
    }

    struct Sampler {
        const char* name;
        GlobalSampler value;
        // A pointer to member, so each row names which texture field of the record its sampler
        // reads.
        std::shared_ptr<Texture> GlobalShaderParameters::*field;
    };
#define SAMPLER_ROW(name)                                                                                    \
    Sampler {                                                                                                \
#name, GlobalSampler::name, &GlobalShaderParameters::name                                            \
    }
    const Sampler samplers[] = {
        SAMPLER_ROW(gSkylightTexture),  SAMPLER_ROW(gDepthBufferSource), SAMPLER_ROW(gGBufferSourceA),
        SAMPLER_ROW(gSecondaryTexture), SAMPLER_ROW(gPPGauss),           SAMPLER_ROW(gSquareTexture1),
        SAMPLER_ROW(gSquareTexture2),   SAMPLER_ROW(gFluidVelocity1),    SAMPLER_ROW(gFluidVelocity2),
        SAMPLER_ROW(gFluidVelocity3),   SAMPLER_ROW(gFluidColor),        SAMPLER_ROW(gFluidCurl),
        SAMPLER_ROW(gFluidDivergence),  SAMPLER_ROW(gFluidPressure),
    };
#undef SAMPLER_ROW
    ASSERT_EQ(GlobalSamplerCount, 14);
    ASSERT_EQ(std::size(samplers), static_cast<size_t>(GlobalSamplerCount));
    for (int i = 0; i < GlobalSamplerCount; ++i) {
        const Sampler& row = samplers[i];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(static_cast<int>(row.value), i);
        EXPECT_STREQ(GlobalSamplerNames[i].name, row.name);
        EXPECT_EQ(GlobalSamplerNames[i].value, i);
        // GlobalSamplerMembers must hold a pointer to the same field for each sampler index.
        EXPECT_TRUE(GlobalSamplerMembers[i] == row.field);
        // GlobalTexture returns a reference, so its address must be the field itself, not a copy
        // of it.
        EXPECT_EQ(&GlobalTexture(parameters, i), &(parameters.*row.field));
    }
    // Both tables still end with the empty-name terminator just past their last row.
    EXPECT_STREQ(GlobalUniformNames[GlobalUniformCount].name, "");
    EXPECT_STREQ(GlobalSamplerNames[GlobalSamplerCount].name, "");
}
