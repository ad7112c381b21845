/*
 * Tests RenderTargets, the set of textures and framebuffers a frame is drawn into, checking each
 * object it makes against the driver's own state. The helpers query OpenGL directly, so a check
 * sees what is really bound or attached rather than what the device believes. The bind test is
 * driven by the bindCases table: SentinelRecord fills every global uniform and sampler with a
 * value no bind writes, the expected record starts as a copy of it, and ExpectSameRecord then
 * proves that each bind changed exactly the fields its row names. Other tests cover ping-pong
 * swapping, zero, unusable and over-limit sizes with their logged messages, and video mode
 * presenting a 1920 x 1080 image scaled into the window.
 */
#include "render/RenderTargets.h"
#include "gfx/GlobalShaderNames.h"
#include "gfx/GlobalShaderParameters.h"
#include "gfx/OpenGLAPI.h"
#include "gfx/Texture.h"
#include "support/DeviceTestContext.h"
#include "support/LogCapture.h"
#include "support/OffscreenTarget.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// Width and height differ, so a target made with the two swapped would fail the size checks.
constexpr int Width = 64;
constexpr int Height = 32;

// Asks the driver rather than the device, so the value is the real GL state even if the device
// caches bindings.
GLint GetInt(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// Holds x, y, width and height, in that order.
std::array<GLint, 4> Viewport() {
    std::array<GLint, 4> viewport{};
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    return viewport;
}

// Gives the GL name of the texture at that attachment point, or 0 when nothing is attached there.
GLint AttachedName(int frameBuffer, GLenum attachment) {
    GLint name = 0;
    glGetNamedFramebufferAttachmentParameteriv(static_cast<GLuint>(frameBuffer), attachment,
                                               GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
    return name;
}

// A null texture maps to 0, so an attachment expected to be empty compares equal to what
// AttachedName returns for it.
GLint Handle(const std::shared_ptr<Texture>& texture) {
    return texture ? static_cast<GLint>(texture->handle) : 0;
}

// One pixel of the window's back buffer as 0xAARRGGBB.
uint32_t WindowPixel(int x, int y) {
    // Binding through the device keeps its cached binding in step with the driver.
    TheDevice->BindFrameBuffer(0);
    glReadBuffer(GL_BACK);
    uint32_t pixel = 0;
    // With GL_BGRA and the _REV packed type, blue fills the low byte and alpha the high byte, so
    // the integer reads as 0xAARRGGBB on any byte order.
    glReadPixels(x, y, 1, 1, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, &pixel);
    return pixel;
}

// What a bind must leave in a record field.
enum class Tex { Keep, Null, MainDepth, MainColor, Secondary, Square1, Square2 };
// A float field marked Keep must still hold its sentinel; no row expects -1 as a written value.
constexpr float Keep = -1.0f;

// Turns a row's Tex into the texture the field must hold after the bind; kept is the sentinel the
// record started with.
std::shared_ptr<Texture> Expected(Tex tex, const RenderTargets& targets,
                                  const std::shared_ptr<Texture>& kept) {
    switch (tex) {
    case Tex::Keep:
        return kept;
    case Tex::Null:
        return nullptr;
    case Tex::MainDepth:
        return targets.MainDepth();
    case Tex::MainColor:
        return targets.MainColor();
    case Tex::Secondary:
        return targets.SecondaryColor();
    case Tex::Square1:
        return targets.SquareColor1();
    case Tex::Square2:
        return targets.SquareColor2();
    }
    // Reached only for a value outside the enumerators.
    return nullptr;
}

// One row per bind; bind and frameBuffer are member pointers, so a single loop can call any bind
// and then ask which framebuffer it should have left bound.
struct BindCase {
    const char* name;
    void (RenderTargets::*bind)(GlobalShaderParameters&);
    int (RenderTargets::*frameBuffer)() const;
    // For the shadow row, side 2048 gives a size of 2048 x 2048 and a reciprocal of 1/2048 per
    // axis.
    int side; // 0: the render size
    Tex depthBufferSource;
    Tex gBufferSourceA;
    float gBufferSampleCount;
    Tex secondaryTexture;
    float skylightTextureSizeRecip;
    Tex squareTexture1;
    Tex squareTexture2;
};

// Every row except Square sets both square textures; Square sets only the size and clears the
// depth and G-buffer sources. The 1/2048 skylight reciprocal matches the shadow target's side of
// 2048.
const BindCase bindCases[] = {
    {"Output", &RenderTargets::BindOutputTarget, &RenderTargets::OutputFrameBuffer, 0, Tex::MainDepth,
     Tex::MainColor, Keep, Tex::Keep, Keep, Tex::Square1, Tex::Square2},
    {"Main", &RenderTargets::BindMainTarget, &RenderTargets::MainFrameBuffer, 0, Tex::Null, Tex::Null, 4.0f,
     Tex::Secondary, 1.0f / 2048.0f, Tex::Square1, Tex::Square2},
    {"MainColor", &RenderTargets::BindMainColorTarget, &RenderTargets::MainColorFrameBuffer, 0,
     Tex::MainDepth, Tex::Null, 4.0f, Tex::Secondary, 1.0f / 2048.0f, Tex::Square1, Tex::Square2},
    {"Shadow", &RenderTargets::BindShadowTarget, &RenderTargets::ShadowFrameBuffer, 2048, Tex::Null,
     Tex::Null, 1.0f, Tex::Null, 1.0f / 2048.0f, Tex::Square1, Tex::Square2},
    {"Square", &RenderTargets::BindSquareTarget, &RenderTargets::SquareFrameBuffer, 1024, Tex::Null,
     Tex::Null, Keep, Tex::Keep, Keep, Tex::Keep, Tex::Keep},
};

// A record whose every uniform and texture holds a value no bind writes.
GlobalShaderParameters SentinelRecord(const std::shared_ptr<Texture>& sentinel) {
    GlobalShaderParameters g;
    for (int i = 0; i < GlobalUniformCount; ++i) {
        // Counts 4-byte components, so a type of 8 bytes gets two distinct values.
        const int floats = ValueTypeSize(GlobalUniformTypes[i]) / 4;
        for (int k = 0; k < floats; ++k) {
            // Uniform i, component k gets 1000 + 100i + k, so uniform 3, component 2 holds 1302;
            // distinct values expose a write that lands in the wrong field.
            const float value = 1000.0f + static_cast<float>(i * 100 + k);
            // Writes raw bytes at the uniform's offset, so one loop serves every uniform type.
            std::memcpy(reinterpret_cast<char*>(&g) + GlobalUniformOffsets[i] + k * 4, &value, 4);
        }
    }
    for (int i = 0; i < GlobalSamplerCount; ++i) {
        // Every sampler starts as the same one-texel sentinel texture, which no bind would ever
        // write.
        g.*GlobalSamplerMembers[i] = sentinel;
    }
    return g;
}

// Uniforms are compared byte for byte and textures by pointer identity; each failure names the
// field that differs.
void ExpectSameRecord(const GlobalShaderParameters& expected, const GlobalShaderParameters& actual) {
    for (int i = 0; i < GlobalUniformCount; ++i) {
        const size_t size = static_cast<size_t>(ValueTypeSize(GlobalUniformTypes[i]));
        EXPECT_EQ(std::memcmp(GlobalUniformData(expected, i), GlobalUniformData(actual, i), size), 0)
            << GlobalUniformNames[i].name;
    }
    for (int i = 0; i < GlobalSamplerCount; ++i) {
        EXPECT_EQ(GlobalTexture(expected, i), GlobalTexture(actual, i)) << GlobalSamplerNames[i].name;
    }
}

} // namespace

// Each case counts the halvings needed to reach 256 or less: 1920 gives 960, 480, 240, so 3; 257
// gives 128 after one; 256 and smaller need none.
TEST(RenderTargets, BlurHalvingsBringTheWidthTo256OrLess) {
    struct Case {
        int width;
        int halvings;
    };
    const Case cases[] = {{1920, 3}, {1280, 3}, {512, 1}, {257, 1}, {256, 0}, {100, 0}, {0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(BlurHalvings(c.width), c.halvings) << "width " << c.width;
    }
}

TEST(RenderTargets, EveryTargetIsMadeAtItsSizeAndFormat) {
    REQUIRE_DEVICE();
    // false means not video mode, so the set renders at the size given.
    RenderTargets targets(Vec2(Width, Height), false);
    EXPECT_EQ(targets.GetSize(), Vec2(Width, Height));
    // Outside video mode the display size stays zero and the output goes to the window's
    // framebuffer 0, with no output texture; the inner size is 1920 x 1080 even so.
    EXPECT_EQ(targets.DisplaySize(), Vec2(0, 0));
    EXPECT_EQ(targets.InnerSize(), Vec2(1920, 1080));
    EXPECT_EQ(targets.OutputFrameBuffer(), 0);
    EXPECT_EQ(targets.OutputColor(), nullptr);
    EXPECT_EQ(targets.PingPongIndex(), 0);

    struct TextureCase {
        const char* name;
        std::shared_ptr<Texture> texture;
        int width;
        int height;
        TextureFormat format;
        bool multisample;
    };
    // The main depth, main colour and depth-of-field colour textures are multisampled, the square
    // targets are 1024 square and the shadow map is 2048 square; none of them repeats or has
    // mipmaps.
    const TextureCase textures[] = {
        {"mainDepth", targets.MainDepth(), Width, Height, TextureFormat::Depth, true},
        {"mainColor", targets.MainColor(), Width, Height, TextureFormat::RGBA16F, true},
        {"dofColor", targets.DofColor(), Width, Height, TextureFormat::RGBA16F, true},
        {"secondaryColor", targets.SecondaryColor(), Width, Height, TextureFormat::RGBA16F, false},
        {"squareDepth", targets.SquareDepth(), 1024, 1024, TextureFormat::Depth, false},
        {"squareColor1", targets.SquareColor1(), 1024, 1024, TextureFormat::RGBA16F, false},
        {"squareColor2", targets.SquareColor2(), 1024, 1024, TextureFormat::RGBA16F, false},
        {"shadowDepth", targets.ShadowDepth(), 2048, 2048, TextureFormat::Depth, false},
        {"pingPongColor[0]", targets.PingPongColor(0), Width, Height, TextureFormat::RGBA16F, false},
        {"pingPongColor[1]", targets.PingPongColor(1), Width, Height, TextureFormat::RGBA16F, false},
    };
    for (const TextureCase& c : textures) {
        ASSERT_NE(c.texture, nullptr) << c.name;
        EXPECT_EQ(c.texture->width, c.width) << c.name;
        EXPECT_EQ(c.texture->height, c.height) << c.name;
        EXPECT_EQ(c.texture->format, c.format) << c.name;
        EXPECT_EQ(c.texture->multisample, c.multisample) << c.name;
        EXPECT_FALSE(c.texture->repeat) << c.name;
        EXPECT_FALSE(c.texture->mipmap) << c.name;
    }

    struct FrameBufferCase {
        const char* name;
        int frameBuffer;
        std::shared_ptr<Texture> depth;
        std::shared_ptr<Texture> color0;
        std::shared_ptr<Texture> color1;
    };
    // Only the square framebuffer has a second colour attachment, and the shadow framebuffer has
    // depth alone; every other framebuffer's empty slots must read as 0.
    const FrameBufferCase frameBuffers[] = {
        {"main", targets.MainFrameBuffer(), targets.MainDepth(), targets.MainColor(), nullptr},
        {"mainColor", targets.MainColorFrameBuffer(), nullptr, targets.MainColor(), nullptr},
        {"dof", targets.DofFrameBuffer(), nullptr, targets.DofColor(), nullptr},
        {"secondary", targets.SecondaryFrameBuffer(), nullptr, targets.SecondaryColor(), nullptr},
        {"square", targets.SquareFrameBuffer(), targets.SquareDepth(), targets.SquareColor1(),
         targets.SquareColor2()},
        {"shadow", targets.ShadowFrameBuffer(), targets.ShadowDepth(), nullptr, nullptr},
        {"pingPong[0]", targets.PingPongFrameBuffer(0), nullptr, targets.PingPongColor(0), nullptr},
        {"pingPong[1]", targets.PingPongFrameBuffer(1), nullptr, targets.PingPongColor(1), nullptr},
    };
    for (const FrameBufferCase& c : frameBuffers) {
        ASSERT_NE(c.frameBuffer, 0) << c.name;
        // Incomplete framebuffers draw nothing, so each one must report GL_FRAMEBUFFER_COMPLETE.
        EXPECT_EQ(glCheckNamedFramebufferStatus(static_cast<GLuint>(c.frameBuffer), GL_FRAMEBUFFER),
                  static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE))
            << c.name;
        EXPECT_EQ(AttachedName(c.frameBuffer, GL_DEPTH_ATTACHMENT), Handle(c.depth)) << c.name;
        EXPECT_EQ(AttachedName(c.frameBuffer, GL_COLOR_ATTACHMENT0), Handle(c.color0)) << c.name;
        EXPECT_EQ(AttachedName(c.frameBuffer, GL_COLOR_ATTACHMENT1), Handle(c.color1)) << c.name;
    }
}

// Others only read the set: its textures come as const handles, its
// framebuffers as names, and nothing outside it can replace either.
static_assert(std::is_same_v<decltype(std::declval<const RenderTargets&>().MainColor()),
                             const std::shared_ptr<Texture>&>);
static_assert(std::is_same_v<decltype(std::declval<const RenderTargets&>().PingPongColor(0)),
                             const std::shared_ptr<Texture>&>);
// Framebuffer names come back by value as int, the same type GetInt and AttachedName use for
// comparison.
static_assert(std::is_same_v<decltype(std::declval<const RenderTargets&>().MainFrameBuffer()), int>);

TEST(RenderTargets, FrameBuffersAreDeletedWithTheSet) {
    REQUIRE_DEVICE();
    std::vector<GLuint> names;
    {
        RenderTargets targets(Vec2(Width, Height), false);
        // The names are taken while the set still exists, then checked after it is destroyed at
        // the end of the block.
        names = {static_cast<GLuint>(targets.MainFrameBuffer()),
                 static_cast<GLuint>(targets.ShadowFrameBuffer()),
                 static_cast<GLuint>(targets.SquareFrameBuffer()),
                 static_cast<GLuint>(targets.PingPongFrameBuffer(1))};
        for (GLuint name : names) {
            EXPECT_TRUE(glIsFramebuffer(name));
        }
        // A bound target that goes must not stay in the device's cache.
        GlobalShaderParameters g;
        targets.BindMainTarget(g);
    }
    // Once the set is gone, none of its names may still refer to a framebuffer.
    for (GLuint name : names) {
        EXPECT_FALSE(glIsFramebuffer(name)) << name;
    }
    // A new framebuffer may be given a freed name again; if the device still held the deleted main
    // framebuffer as bound, it could skip this bind, so the driver's binding is checked.
    std::shared_ptr<FrameBuffer> other = TheDevice->CreateFrameBuffer(nullptr, nullptr, nullptr);
    TheDevice->BindFrameBuffer(FrameBufferName(other));
    EXPECT_EQ(GetInt(GL_FRAMEBUFFER_BINDING), FrameBufferName(other));
    TheDevice->BindFrameBuffer(0);
}

TEST(RenderTargets, EachBindSetsItsTargetViewportAndExactlyItsGlobals) {
    REQUIRE_DEVICE();
    RenderTargets targets(Vec2(Width, Height), false);
    auto sentinel = TheDevice->CreateTexture(1, 1, TextureFormat::RGBA8, nullptr, false, false, false);
    OffscreenTarget elsewhere(4, 4);

    for (const BindCase& c : bindCases) {
        SCOPED_TRACE(c.name);
        // Starting from another framebuffer and an odd viewport means the bind has to set both
        // itself for the checks to pass.
        TheDevice->BindFrameBuffer(elsewhere.frameBuffer);
        TheDevice->SetViewport(1, 2, 3, 4, 0.0f, 1.0f);

        GlobalShaderParameters g = SentinelRecord(sentinel);
        GlobalShaderParameters expected = g;
        // Side 0 uses the 64 x 32 render size, so the reciprocal is (1/64, 1/32).
        const Vec2 size = c.side == 0 ? Vec2(Width, Height) : Vec2(c.side, c.side);
        expected.gRenderTargetSize = size;
        expected.gRenderTargetSizeRecip = Vec2(1.0f / size.x, 1.0f / size.y);
        expected.gDepthBufferSource = Expected(c.depthBufferSource, targets, sentinel);
        expected.gGBufferSourceA = Expected(c.gBufferSourceA, targets, sentinel);
        // Without a value the field keeps the sentinel copied from g.
        if (c.gBufferSampleCount != Keep) {
            expected.gGBufferSampleCount = c.gBufferSampleCount;
        }
        expected.gSecondaryTexture = Expected(c.secondaryTexture, targets, sentinel);
        if (c.skylightTextureSizeRecip != Keep) {
            expected.gSkylightTextureSizeRecip = c.skylightTextureSizeRecip;
        }
        expected.gSquareTexture1 = Expected(c.squareTexture1, targets, sentinel);
        expected.gSquareTexture2 = Expected(c.squareTexture2, targets, sentinel);

        (targets.*c.bind)(g);

        ExpectSameRecord(expected, g);
        // The driver's binding must equal the framebuffer the row pairs with its bind.
        EXPECT_EQ(GetInt(GL_FRAMEBUFFER_BINDING), (targets.*c.frameBuffer)());
        const std::array<GLint, 4> viewport = {0, 0, static_cast<GLint>(size.x), static_cast<GLint>(size.y)};
        // Every bind covers its whole target from the origin, replacing the 1, 2, 3, 4 viewport
        // set above.
        EXPECT_EQ(Viewport(), viewport);
    }
    // Leaves the window bound for later tests.
    TheDevice->BindFrameBuffer(0);
}

TEST(RenderTargets, PingPongDrawsIntoTheCurrentTargetAndSwaps) {
    REQUIRE_DEVICE();
    RenderTargets targets(Vec2(Width, Height), false);
    for (int round = 0; round < 2; ++round) {
        const int current = targets.PingPongIndex();
        // The index starts at 0 and each round's swap moves it on by one.
        ASSERT_EQ(current, round);
        EXPECT_EQ(targets.CurrentPingPongFrameBuffer(), targets.PingPongFrameBuffer(current));
        EXPECT_EQ(targets.OtherPingPongFrameBuffer(), targets.PingPongFrameBuffer(1 - current));
        EXPECT_EQ(targets.OtherPingPongTexture(), targets.PingPongColor(1 - current));
        EXPECT_NE(targets.CurrentPingPongFrameBuffer(), targets.OtherPingPongFrameBuffer());

        // After drawing into the current target and swapping, the image just
        // drawn is the other texture.
        const std::shared_ptr<Texture> drawnInto = targets.PingPongColor(current);
        targets.SwapPingPong();
        EXPECT_EQ(targets.PingPongIndex(), 1 - current);
        EXPECT_EQ(targets.OtherPingPongTexture(), drawnInto);
    }
    // Two swaps bring the index back to where it began.
    EXPECT_EQ(targets.PingPongIndex(), 0);
}

TEST(RenderTargets, ZeroSizeMakesNothingAndUnusableSizesAreLogged) {
    REQUIRE_DEVICE();
    {
        LogCapture capture;
        // A zero size is accepted without any log line, but no framebuffer or texture is made.
        RenderTargets targets(Vec2(0, 0), false);
        EXPECT_TRUE(capture.Lines().empty());
        EXPECT_EQ(targets.MainFrameBuffer(), 0);
        EXPECT_EQ(targets.ShadowDepth(), nullptr);
    }
    // Negative, zero-height, fractional, huge and NaN sizes; each must log the message exactly
    // once and leave the size at zero with nothing made.
    const Vec2 unusable[] = {Vec2(-64, 32), Vec2(64, 0), Vec2(0.5f, 0.5f), Vec2(1e9f, 32),
                             Vec2(std::nanf(""), 32)};
    for (const Vec2& size : unusable) {
        LogCapture capture;
        RenderTargets targets(size, false);
        EXPECT_EQ(capture.Count("is not usable: no render targets made"), 1u) << size.x << " x " << size.y;
        EXPECT_EQ(targets.GetSize(), Vec2(0, 0));
        EXPECT_EQ(targets.MainFrameBuffer(), 0);
        EXPECT_EQ(targets.PingPongColor(0), nullptr);
    }
}

TEST(RenderTargets, OutsideVideoModePresentLeavesTheWindowAlone) {
    REQUIRE_DEVICE();
    RenderTargets targets(Vec2(Width, Height), false);
    TheDevice->BindFrameBuffer(0);
    TheDevice->SetViewport(0, 0, 64, 64, 0.0f, 1.0f);
    // The clear colour 0x203040 reads back as 0xFF203040 because the back buffer's alpha is full.
    TheDevice->Clear(true, false, 0x203040);
    targets.Present();
    // Present must not draw over the window or leave another framebuffer bound.
    EXPECT_EQ(WindowPixel(10, 10), 0xFF203040u);
    EXPECT_EQ(GetInt(GL_FRAMEBUFFER_BINDING), 0);
}

// The one test that pays for full 1920 x 1080 targets.
TEST(RenderTargets, VideoModeRendersAt1080pAndPresentScalesToTheWindow) {
    REQUIRE_DEVICE();
    // The test window is 64 x 64; the display is smaller, so the part above
    // it shows whether the blit stays inside the display size.
    RenderTargets targets(Vec2(64, 48), true);
    // Video mode renders at 1920 x 1080 whatever the display size, while DisplaySize keeps the 64
    // x 48 given.
    EXPECT_EQ(targets.GetSize(), Vec2(1920, 1080));
    EXPECT_EQ(targets.DisplaySize(), Vec2(64, 48));
    ASSERT_NE(targets.OutputColor(), nullptr);
    EXPECT_EQ(targets.OutputColor()->width, 1920);
    EXPECT_EQ(targets.OutputColor()->height, 1080);
    // The output colour is a single-sampled 8-bit texture, unlike the 16-bit float main colour.
    EXPECT_EQ(targets.OutputColor()->format, TextureFormat::RGBA8);
    EXPECT_FALSE(targets.OutputColor()->multisample);
    EXPECT_EQ(targets.MainColor()->width, 1920);
    EXPECT_EQ(targets.PingPongColor(1)->height, 1080);
    ASSERT_NE(targets.OutputFrameBuffer(), 0);
    EXPECT_EQ(AttachedName(targets.OutputFrameBuffer(), GL_COLOR_ATTACHMENT0), Handle(targets.OutputColor()));

    TheDevice->BindFrameBuffer(0);
    TheDevice->SetViewport(0, 0, 64, 64, 0.0f, 1.0f);
    // Blue marks window pixels that Present should leave untouched.
    TheDevice->Clear(true, false, 0x0000FF);

    GlobalShaderParameters g;
    targets.BindOutputTarget(g);
    EXPECT_EQ(GetInt(GL_FRAMEBUFFER_BINDING), targets.OutputFrameBuffer());
    EXPECT_EQ(Viewport(), (std::array<GLint, 4>{0, 0, 1920, 1080}));
    // Red covers the whole output target, since the viewport is 1920 x 1080.
    TheDevice->Clear(true, false, 0xFF0000);
    // The right half green, to see the image scaled rather than cut.
    const uint8_t green[4] = {0, 255, 0, 255};
    // Clears columns 960 to 1919, the right half, to opaque green.
    glClearTexSubImage(targets.OutputColor()->handle, 0, 960, 0, 0, 960, 1080, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                       green);

    targets.Present();
    // Scaled to the 64-wide display, x = 8 lands in the red left half and x = 56 in the green
    // right half; y = 24 lies inside the 48 rows.
    EXPECT_EQ(WindowPixel(8, 24), 0xFFFF0000u);
    EXPECT_EQ(WindowPixel(56, 24), 0xFF00FF00u);
    // Row 56 lies above the 48-row display, so the window there stays blue.
    EXPECT_EQ(WindowPixel(32, 56), 0xFF0000FFu);
}

// The driver's limits are read once, with the device; a size over them makes
// nothing (not a set of framebuffers that draw nothing) and the Error names
// the driver's limits, in video mode as outside it.
TEST(RenderTargets, SizesOverTheDriversLimitsMakeNothingAndNameThem) {
    REQUIRE_DEVICE();
    const DeviceLimits& limits = TheDevice->Limits();
    // The device's limits must match the driver's own values.
    EXPECT_EQ(limits.maxTextureSize, GetInt(GL_MAX_TEXTURE_SIZE));
    EXPECT_EQ(limits.maxSamples, GetInt(GL_MAX_SAMPLES));
    // The driver must allow at least the set's sample count, or no target could be made at all.
    ASSERT_GE(limits.MaxTargetSamples(), RenderTargets::SampleCount);
    const std::string named = "textures up to " + std::to_string(limits.maxTextureSize);
    // One past the widest target allowed, so it fails the limit check by the smallest margin.
    const float over = static_cast<float>(limits.MaxTargetWidth() + 1);
    for (const bool video : {false, true}) {
        LogCapture capture;
        std::optional<RenderTargets> targets;
        if (video) {
            // In video mode the too-wide value goes in the third argument while the first stays
            // usable.
            targets.emplace(Vec2(Width, Height), true, Vec2(over, 16));
        } else {
            targets.emplace(Vec2(over, 16), false);
        }
        // Neither mode may leave a partial set behind: nothing is made, and there is no output
        // texture.
        EXPECT_FALSE(targets->Made()) << video;
        EXPECT_EQ(targets->MainFrameBuffer(), 0);
        EXPECT_EQ(targets->OutputColor(), nullptr);
        // Exactly one log line names the texture size limit.
        EXPECT_EQ(capture.Count(named), 1u) << video;
    }
    // The same video-mode call with a size inside the limits does make the set.
    RenderTargets within(Vec2(Width, Height), true, Vec2(Width, Height));
    EXPECT_TRUE(within.Made());
}
