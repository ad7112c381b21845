#include "gfx/GlobalShaderParameters.h"
#include "gfx/OpenGLAPI.h"
#include "gfx/Texture.h"
#include "support/DeviceTestContext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

TEST(GlobalShaderParameters, PositionTableFindsEachNamedUniform) {
    GlobalShaderParameters parameters;
    parameters.gTime = 1.5f;
    parameters.gSkylightDirection = Vec3(1.0f, 2.0f, 3.0f);
    parameters.gPixelSize = Vec2(0.25f, 0.5f);
    parameters.gAmbientColor = Vec4(4.0f, 5.0f, 6.0f, 7.0f);
    parameters.gGBufferSampleCount = 4.0f;
    parameters.gFluidDissipation = -2.0f;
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
        ASSERT_EQ(static_cast<size_t>(ValueTypeSize(GlobalUniformTypes[index])), c.floats.size() * 4);
        EXPECT_EQ(std::memcmp(GlobalUniformData(parameters, index), c.floats.data(), c.floats.size() * 4), 0);
    }
    EXPECT_EQ(GlobalUniformData(parameters, -1), nullptr);
    EXPECT_EQ(GlobalUniformData(parameters, GlobalUniformCount), nullptr);
}

TEST(GlobalShaderParameters, UniformsLieInTableOrderWithoutOverlap) {
    size_t end = 0;
    for (int i = 0; i < GlobalUniformCount; ++i) {
        SCOPED_TRACE(GlobalUniformNames[i].name);
        EXPECT_GE(GlobalUniformOffsets[i], end);
        end = GlobalUniformOffsets[i] + static_cast<size_t>(ValueTypeSize(GlobalUniformTypes[i]));
    }
    EXPECT_LE(end, offsetof(GlobalShaderParameters, gSkylightTexture));
}

TEST(GlobalShaderParameters, TextureTableFindsEachNamedTextureAndCopiesShareThem) {
    REQUIRE_DEVICE();
    GlobalShaderParameters parameters;
    for (int i = 0; i < GlobalSamplerCount; ++i) {
        EXPECT_EQ(GlobalTexture(parameters, i), nullptr);
    }
    auto skylight = TheDevice->CreateTexture(1, 1, TextureFormat::Depth, nullptr, false, false, false);
    auto pressure = TheDevice->CreateTexture(1, 1, TextureFormat::RGBA32F, nullptr, false, false, false);
    parameters.gSkylightTexture = skylight;
    parameters.gFluidPressure = pressure;
    GlobalShaderParameters copy = parameters;
    EXPECT_EQ(GlobalTexture(copy, static_cast<int>(GlobalSampler::gSkylightTexture)), skylight);
    EXPECT_EQ(GlobalTexture(copy, static_cast<int>(GlobalSampler::gFluidPressure)), pressure);
    EXPECT_EQ(GlobalTexture(copy, static_cast<int>(GlobalSampler::gPPGauss)), nullptr);
    EXPECT_EQ(GlobalTexture(copy, GlobalSamplerCount), nullptr);
    EXPECT_EQ(skylight.use_count(), 3);
}
