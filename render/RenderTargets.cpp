/*
 * Builds the renderer's fixed set of offscreen targets and binds them pass by pass. The
 * constructor settles the render size (the video size in video mode), checks it against MaxSize
 * and the driver's limits, makes every texture and framebuffer, then checks that each framebuffer
 * is complete; any failure releases the set and leaves made false. Every Bind method goes through
 * Bind, which binds, sets the viewport and writes the size and its reciprocal into g, then points
 * g's texture fields at this set's textures. Present copies the output target into the window, and
 * only in video mode.
 */
#include "render/RenderTargets.h"

#include "gfx/GlobalShaderParameters.h"
#include "gfx/OpenGLAPI.h"
#include "gfx/Texture.h"
#include "system/Log.h"

#include <algorithm>
#include <cmath>

int BlurHalvings(int width) {
    // At 256 or less the formula gives 0 or less; below 128 it turns
    // negative, and at 0 log2 is -inf, which must never reach the int cast.
    if (width <= 256) {
        return 0;
    }
    // Example: width 1920 gives 1920 / 256 = 7.5, log2 about 2.91, ceil 3, so 1920 → 960 → 480 →
    // 240; width 512 gives log2(2) = 1, one halving.
    return static_cast<int>(ceilf(log2f(static_cast<float>(width) * 0.00390625f)));
}

namespace {

// Also false for NaN, so that the truncation to int stays defined.
bool UsableSize(Vec2 size) {
    const float max = static_cast<float>(RenderTargets::MaxSize);
    return size.x >= 1.0f && size.x <= max && size.y >= 1.0f && size.y <= max;
}

std::shared_ptr<Texture> MakeTexture(int width, int height, TextureFormat format, bool multisample) {
    return TheDevice->CreateTexture(width, height, format, nullptr, multisample, false, false);
}

} // namespace

RenderTargets::RenderTargets(Vec2 size, bool video, Vec2 videoSize) : video(video) {
    if (video) {
        // In video mode the targets take videoSize and the window size serves only as the display
        // size; refusing the window size skips that size alone, and size is then replaced so the
        // video size goes through the checks below.
        innerSize = videoSize;
        if (UsableSize(size)) {
            displaySize = size;
        } else {
            LOG_ERROR("Window size %g x %g is not usable: the video image is not shown", size.x, size.y);
        }
        size = innerSize;
    }
    // Exactly (0, 0) is a quiet request for nothing: no log, and made stays false.
    if (size.x == 0.0f && size.y == 0.0f) {
        return;
    }
    if (!UsableSize(size)) {
        LOG_ERROR("Render size %g x %g is not usable: no render targets made (they take 1 to %d pixels on "
                  "each axis; the OpenGL driver allows %s)",
                  size.x, size.y, MaxSize, TheDevice ? TheDevice->Limits().Describe().c_str() : "unknown");
        return;
    }
    // Truncation drops fractions (1280.7 gives 1280), while renderSize keeps the float as given.
    const int w = static_cast<int>(size.x);
    const int h = static_cast<int>(size.y);
    if (!WithinDeviceLimits(w, h)) {
        LOG_ERROR("Render targets of %d x %d pixels with %d samples are more than the OpenGL driver allows "
                  "(%s): no render targets made",
                  w, h, SampleCount, TheDevice->Limits().Describe().c_str());
        return;
    }
    // Make checks no single creation; a failed one shows up below as a null or incomplete
    // framebuffer.
    Make(w, h);
    if (const char* incomplete = IncompleteTarget()) {
        LOG_ERROR("The OpenGL driver could not make render targets of %d x %d pixels with %d samples (the %s "
                  "framebuffer is incomplete; the driver allows %s, and each target needs memory for its "
                  "size): no render targets made",
                  w, h, SampleCount, incomplete, TheDevice->Limits().Describe().c_str());
        // Dropping the partial set keeps the rule that a set is either whole or empty.
        Release();
        return;
    }
    renderSize = size;
    made = true;
}

bool RenderTargets::WithinDeviceLimits(int width, int height) {
    const DeviceLimits& limits = TheDevice->Limits();
    if (limits.maxTextureSize <= 0) {
        // Not known (no 4.5 context): what the driver makes is checked after.
        return true;
    }
    // The square and shadow targets have fixed sizes of their own.
    const int fixedSide = std::max(SquareSize, ShadowSize);
    // Example: a 1280 x 720 render must fit 2048 x 2048 on both axes, because the shadow target is
    // 2048 square whatever the render size.
    return std::max(width, fixedSide) <= limits.MaxTargetWidth() &&
           std::max(height, fixedSide) <= limits.MaxTargetHeight() &&
           SampleCount <= limits.MaxTargetSamples();
}

void RenderTargets::Make(int w, int h) {
    // mainColor is attached to two framebuffers: with mainDepth for the main pass, and alone for
    // the main-colour pass, which can then sample mainDepth (BindMainColorTarget) while it draws
    // into the same colour.
    mainDepth = MakeTexture(w, h, TextureFormat::Depth, true);
    mainColor = MakeTexture(w, h, TextureFormat::RGBA16F, true);
    mainFrameBuffer = TheDevice->CreateFrameBuffer(mainDepth, mainColor, nullptr);
    mainColorFrameBuffer = TheDevice->CreateFrameBuffer(nullptr, mainColor, nullptr);
    dofColor = MakeTexture(w, h, TextureFormat::RGBA16F, true);
    dofFrameBuffer = TheDevice->CreateFrameBuffer(nullptr, dofColor, nullptr);
    secondaryColor = MakeTexture(w, h, TextureFormat::RGBA16F, false);
    secondaryFrameBuffer = TheDevice->CreateFrameBuffer(nullptr, secondaryColor, nullptr);
    squareDepth = MakeTexture(SquareSize, SquareSize, TextureFormat::Depth, false);
    squareColor1 = MakeTexture(SquareSize, SquareSize, TextureFormat::RGBA16F, false);
    squareColor2 = MakeTexture(SquareSize, SquareSize, TextureFormat::RGBA16F, false);
    squareFrameBuffer = TheDevice->CreateFrameBuffer(squareDepth, squareColor1, squareColor2);
    shadowDepth = MakeTexture(ShadowSize, ShadowSize, TextureFormat::Depth, false);
    shadowFrameBuffer = TheDevice->CreateFrameBuffer(shadowDepth, nullptr, nullptr);
    // Outside video mode these stay null, so OutputFrameBuffer returns 0 and the output pass draws
    // into the window.
    if (video) {
        outputColor = MakeTexture(w, h, TextureFormat::RGBA8, false);
        outputFrameBuffer = TheDevice->CreateFrameBuffer(nullptr, outputColor, nullptr);
    }
    for (int k = 0; k < 2; ++k) {
        pingPongColor[k] = MakeTexture(w, h, TextureFormat::RGBA16F, false);
        pingPongFrameBuffer[k] = TheDevice->CreateFrameBuffer(nullptr, pingPongColor[k], nullptr);
    }
}

const char* RenderTargets::IncompleteTarget() const {
    struct Target {
        const std::shared_ptr<FrameBuffer>& frameBuffer;
        const char* name;
    };
    const Target targets[] = {
        {mainFrameBuffer, "main"},
        {mainColorFrameBuffer, "main colour"},
        {dofFrameBuffer, "depth-of-field"},
        {secondaryFrameBuffer, "secondary"},
        {squareFrameBuffer, "square"},
        {shadowFrameBuffer, "shadow"},
        {outputFrameBuffer, "output"},
        {pingPongFrameBuffer[0], "first ping-pong"},
        {pingPongFrameBuffer[1], "second ping-pong"},
    };
    for (const Target& target : targets) {
        // Outside video mode there is no output framebuffer: the window is.
        const bool expected = video || &target.frameBuffer != &outputFrameBuffer;
        // A framebuffer that was never made counts as incomplete too.
        if (expected && !(target.frameBuffer && target.frameBuffer->complete)) {
            return target.name;
        }
    }
    return nullptr;
}

// Framebuffers first, so that none ever holds a deleted texture.
void RenderTargets::Release() {
    for (std::shared_ptr<FrameBuffer>* frameBuffer :
         {&mainFrameBuffer, &mainColorFrameBuffer, &dofFrameBuffer, &secondaryFrameBuffer, &squareFrameBuffer,
          &outputFrameBuffer, &shadowFrameBuffer, &pingPongFrameBuffer[0], &pingPongFrameBuffer[1]}) {
        frameBuffer->reset();
    }
    for (std::shared_ptr<Texture>* texture :
         {&mainDepth, &mainColor, &dofColor, &secondaryColor, &squareDepth, &squareColor1, &squareColor2,
          &outputColor, &shadowDepth, &pingPongColor[0], &pingPongColor[1]}) {
        texture->reset();
    }
}

// Each framebuffer deletes its own name as it goes, before the textures.
RenderTargets::~RenderTargets() = default;

void RenderTargets::Present() {
    if (!video) {
        return;
    }
    // Source rectangle is innerSize, destination is displaySize in framebuffer 0; the two may
    // differ, so the image is scaled.
    TheDevice->BlitFrameBuffer(OutputFrameBuffer(), 0, 0, 0, static_cast<int>(innerSize.x),
                               static_cast<int>(innerSize.y), 0, 0, static_cast<int>(displaySize.x),
                               static_cast<int>(displaySize.y));
}

void RenderTargets::Bind(int frameBuffer, Vec2 size, GlobalShaderParameters& g) const {
    TheDevice->BindFrameBuffer(frameBuffer);
    TheDevice->SetViewport(0, 0, static_cast<int>(size.x), static_cast<int>(size.y), 0.0f, 1.0f);
    g.gRenderTargetSize = size;
    // Example: a 1920-wide target gives 1 / 1920 as the reciprocal.
    g.gRenderTargetSizeRecip = Vec2(1.0f / size.x, 1.0f / size.y);
}

void RenderTargets::BindOutputTarget(GlobalShaderParameters& g) {
    // The size is renderSize: the video size in video mode, otherwise the window size with
    // framebuffer 0.
    Bind(OutputFrameBuffer(), renderSize, g);
    // The output pass reads the multisampled main depth and colour, the scene drawn so far, as its
    // sources.
    g.gDepthBufferSource = mainDepth;
    g.gGBufferSourceA = mainColor;
    g.gSquareTexture1 = squareColor1;
    g.gSquareTexture2 = squareColor2;
}

void RenderTargets::BindSceneTarget(int frameBuffer, const std::shared_ptr<Texture>& depthSource,
                                    GlobalShaderParameters& g) const {
    Bind(frameBuffer, renderSize, g);
    g.gDepthBufferSource = depthSource;
    g.gGBufferSourceA = nullptr;
    // Scene targets are the multisampled ones, so shaders reading them are told SampleCount (4).
    g.gGBufferSampleCount = static_cast<float>(SampleCount);
    g.gSecondaryTexture = secondaryColor;
    g.gSkylightTextureSizeRecip = 1.0f / static_cast<float>(ShadowSize);
    g.gSquareTexture1 = squareColor1;
    g.gSquareTexture2 = squareColor2;
}

void RenderTargets::BindMainTarget(GlobalShaderParameters& g) {
    // The main framebuffer has mainDepth attached, so it offers no depth source to sample while
    // drawing.
    BindSceneTarget(MainFrameBuffer(), nullptr, g);
}

void RenderTargets::BindMainColorTarget(GlobalShaderParameters& g) {
    BindSceneTarget(MainColorFrameBuffer(), mainDepth, g);
}

void RenderTargets::BindShadowTarget(GlobalShaderParameters& g) {
    const float size = static_cast<float>(ShadowSize);
    Bind(ShadowFrameBuffer(), Vec2(size, size), g);
    g.gDepthBufferSource = nullptr;
    g.gGBufferSourceA = nullptr;
    // The shadow target is single-sampled, and no secondary texture is given to the shadow pass.
    g.gGBufferSampleCount = 1.0f;
    g.gSecondaryTexture = nullptr;
    g.gSkylightTextureSizeRecip = 1.0f / size;
    g.gSquareTexture1 = squareColor1;
    g.gSquareTexture2 = squareColor2;
}

void RenderTargets::BindSquareTarget(GlobalShaderParameters& g) {
    const float size = static_cast<float>(SquareSize);
    // The square target is 1024 square; sample count, secondary texture and skylight reciprocal
    // are left as the previous bind set them.
    Bind(SquareFrameBuffer(), Vec2(size, size), g);
    g.gDepthBufferSource = nullptr;
    g.gGBufferSourceA = nullptr;
}
