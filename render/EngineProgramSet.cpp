/*
 * Builds the engine's fixed passes and full-screen quad from shader library stubs and runs
 * post-processing with them. The constructor first checks that every stub key exists, and only
 * then makes the passes and sets the complete flag. Every entry point returns early when that flag
 * is false or the render targets have no framebuffers. PostProcess resolves the scene or applies
 * depth of field, then calls Blur and Blend, which hand images to each other through the ping-pong
 * pair: each step writes the current buffer and swaps, so its result is the "other" buffer for the
 * next step. The fluid passes and the quad are also used by the fluid simulation's step.
 */
#include "render/EngineProgramSet.h"

#include "gfx/GlobalShaderParameters.h"
#include "gfx/OpenGLAPI.h"
#include "graph/ValueNode.h"
#include "render/Mesh.h"
#include "render/Pass.h"
#include "render/RenderTargets.h"
#include "render/VertexFormat.h"
#include "shaders/ShaderLibrary.h"
#include "shaders/StubNode.h"
#include "system/Log.h"

#include <cstdint>

std::unique_ptr<EngineProgramSet> TheEngineProgramSet;

namespace {

constexpr const char* FullscreenVertex = "postprocess/fullscreen-vertex";
constexpr const char* BlurHorizontalFirstFragment = "postprocess/gaussianblur-horizontal-first";
constexpr const char* BlurHorizontalFragment = "postprocess/gaussianblur-horizontal";
constexpr const char* BlurVerticalFragment = "postprocess/gaussianblur-vertical";
constexpr const char* BlurBlendFragment = "postprocess/gaussianblur-blend-msaa";
constexpr const char* DepthOfFieldFragment = "postprocess/depth-of-field";
constexpr const char* FluidVertex = "fluid/vertex";
constexpr const char* FluidCurlFragment = "fluid/curl-fragment";
constexpr const char* FluidVorticityFragment = "fluid/vorticity-fragment";
constexpr const char* FluidDivergenceFragment = "fluid/divergence-fragment";
constexpr const char* FluidFadeoutFragment = "fluid/fadeout-fragment";
constexpr const char* FluidPressureFragment = "fluid/pressure-fragment";
constexpr const char* FluidGradientSubtractFragment = "fluid/gradientSubtract-fragment";
constexpr const char* FluidAdvectionFragment = "fluid/advection-fragment";
constexpr const char* ShadowVertex = "material/solid/shadowPass-vertex";
constexpr const char* ShadowFragment = "material/solid/shadowPass-fragment";

// A post or fluid pass: full-screen, no depth test, no blending, no culling,
// compiled at once.
void SetUpScreenPass(Pass& pass, const char* vertexKey, const char* fragmentKey) {
    pass.vertexShader.Connect(TheShaderLibrary->Get(vertexKey));
    pass.fragmentShader.Connect(TheShaderLibrary->Get(fragmentKey));
    pass.renderState.depthTest = false;
    pass.blending.SetDefault(1.0f);
    pass.faceMode.SetDefault(0.5f);
    pass.Update();
}

std::shared_ptr<Mesh> MakeQuad() {
    struct QuadVertex {
        float x, y, z, u, v;
    };
    // Bottom-left, bottom-right, top-left, top-right in clip space, with texture coordinate (0,0)
    // at (-1,-1).
    static const QuadVertex vertices[4] = {
        {-1.0f, -1.0f, 0.0f, 0.0f, 0.0f},
        {1.0f, -1.0f, 0.0f, 1.0f, 0.0f},
        {-1.0f, 1.0f, 0.0f, 0.0f, 1.0f},
        {1.0f, 1.0f, 0.0f, 1.0f, 1.0f},
    };
    // Two triangles, 0-1-2 and 2-1-3, that share the diagonal from vertex 1 to vertex 2.
    static const uint32_t indices[6] = {0, 1, 2, 2, 1, 3};
    // Five floats with no padding, so the uploaded bytes match the position and texture-coordinate
    // layout of 4 vertices.
    static_assert(sizeof(QuadVertex) == 20, "position and texture coordinate, packed");
    auto quad = std::make_shared<Mesh>();
    quad->SetIndexCount(6);
    quad->UploadIndices(indices);
    quad->SetVertexFormat(PositionTexCoordVertexFormat, 4);
    quad->UploadVertices(vertices);
    return quad;
}

void DrawQuad(const std::shared_ptr<Mesh>& quad) {
    quad->Render(1, PrimitiveType::Triangles);
}

// A set whose size was refused has no framebuffers; name 0 would be the window.
bool HasTargets(const RenderTargets& rt) {
    return rt.MainFrameBuffer() != 0;
}

} // namespace

// The loop in the constructor stops at the trailing nullptr. "uber" is checked here but no pass in
// this file connects to it.
const char* const EngineProgramSet::RequiredStubs[] = {
    "uber",
    FullscreenVertex,
    BlurHorizontalFirstFragment,
    BlurHorizontalFragment,
    BlurVerticalFragment,
    BlurBlendFragment,
    DepthOfFieldFragment,
    FluidVertex,
    FluidCurlFragment,
    FluidVorticityFragment,
    FluidDivergenceFragment,
    FluidFadeoutFragment,
    FluidPressureFragment,
    FluidGradientSubtractFragment,
    FluidAdvectionFragment,
    ShadowVertex,
    ShadowFragment,
    nullptr,
};

EngineProgramSet::EngineProgramSet() {
    if (!TheShaderLibrary) {
        LOG_ERROR("No shader library: the engine's own programs cannot be built");
        return;
    }
    // Every missing key is named once, by the library, before anything is
    // built; a partial set would fail again in every pass that lacks a stub.
    bool allThere = true;
    for (const char* const* key = RequiredStubs; *key; ++key) {
        if (!TheShaderLibrary->Contains(*key)) {
            // Called only so the library reports the missing key; the result is discarded.
            TheShaderLibrary->Get(*key);
            allThere = false;
        }
    }
    if (!allThere) {
        return;
    }

    // The passes are made only once all keys are known to exist, so in an incomplete set every
    // pass pointer stays null.
    shadowPass = std::make_shared<Pass>();
    blurHorizontalFirstPass = std::make_shared<Pass>();
    blurHorizontalPass = std::make_shared<Pass>();
    blurVerticalPass = std::make_shared<Pass>();
    blurBlendPass = std::make_shared<Pass>();
    depthOfFieldPass = std::make_shared<Pass>();
    fluidCurlPass = std::make_shared<Pass>();
    fluidVorticityPass = std::make_shared<Pass>();
    fluidDivergencePass = std::make_shared<Pass>();
    fluidFadeoutPass = std::make_shared<Pass>();
    fluidPressurePass = std::make_shared<Pass>();
    fluidGradientSubtractPass = std::make_shared<Pass>();
    fluidAdvectionPass = std::make_shared<Pass>();

    SetUpScreenPass(*blurHorizontalPass, FullscreenVertex, BlurHorizontalFragment);
    SetUpScreenPass(*blurHorizontalFirstPass, FullscreenVertex, BlurHorizontalFirstFragment);
    SetUpScreenPass(*blurVerticalPass, FullscreenVertex, BlurVerticalFragment);
    SetUpScreenPass(*blurBlendPass, FullscreenVertex, BlurBlendFragment);
    SetUpScreenPass(*depthOfFieldPass, FullscreenVertex, DepthOfFieldFragment);

    SetUpScreenPass(*fluidCurlPass, FluidVertex, FluidCurlFragment);
    SetUpScreenPass(*fluidVorticityPass, FluidVertex, FluidVorticityFragment);
    SetUpScreenPass(*fluidDivergencePass, FluidVertex, FluidDivergenceFragment);
    SetUpScreenPass(*fluidFadeoutPass, FluidVertex, FluidFadeoutFragment);
    SetUpScreenPass(*fluidPressurePass, FluidVertex, FluidPressureFragment);
    SetUpScreenPass(*fluidGradientSubtractPass, FluidVertex, FluidGradientSubtractFragment);
    SetUpScreenPass(*fluidAdvectionPass, FluidVertex, FluidAdvectionFragment);

    quad = MakeQuad();

    // Depth only, back faces culled; compiled when a shadow is first drawn.
    shadowPass->vertexShader.Connect(TheShaderLibrary->Get(ShadowVertex));
    shadowPass->fragmentShader.Connect(TheShaderLibrary->Get(ShadowFragment));
    shadowPass->renderState.depthTest = true;
    shadowPass->blending.SetDefault(0.0f);
    shadowPass->faceMode.SetDefault(1.0f);

    // Set last, so any early return above leaves the set incomplete and makes every entry point a
    // no-op.
    complete = true;
}

EngineProgramSet::~EngineProgramSet() {
    // Only the five post-processing passes are disconnected; the shadow and fluid passes are just
    // released. The null check covers a constructor that stopped before making them.
    for (const std::shared_ptr<Pass>* pass : {&blurHorizontalFirstPass, &blurHorizontalPass,
                                              &blurVerticalPass, &blurBlendPass, &depthOfFieldPass}) {
        if (*pass) {
            (*pass)->DisconnectDependants();
        }
    }
}

void EngineProgramSet::PostProcess(RenderTargets& rt, GlobalShaderParameters& g) {
    if (!complete || !HasTargets(rt)) {
        return;
    }
    // The target size is truncated to whole pixels; Blur and Blend do the same.
    const int w = static_cast<int>(rt.GetSize().x);
    const int h = static_cast<int>(rt.GetSize().y);
    std::shared_ptr<Texture> sceneColor;
    // Any value below 0.5, for example 0, takes the blit path with no depth of field.
    if (g.gPPDofEnabled < 0.5f) {
        // Resolves the multisampled scene into a plain texture.
        TheDevice->BlitFrameBuffer(rt.MainFrameBuffer(), rt.CurrentPingPongFrameBuffer(), 0, 0, w, h, 0, 0, w,
                                   h);
        // After the swap, the buffer just written is the "other" one, which Blur reads first.
        rt.SwapPingPong();
        sceneColor = rt.MainColor();
    } else {
        // Update runs before the HasProgram test, so a program that fails to build simply skips
        // the drawing.
        depthOfFieldPass->Update();
        if (depthOfFieldPass->HasProgram()) {
            TheDevice->BindFrameBuffer(rt.DofFrameBuffer());
            TheDevice->SetViewport(0, 0, w, h, 0.0f, 1.0f);
            g.gGBufferSourceA = rt.MainColor();
            g.gDepthBufferSource = rt.MainDepth();
            // The count a bind left may belong to another target (the shadow
            // map's 1) or to none; the pass reads the main target's samples.
            g.gGBufferSampleCount = static_cast<float>(RenderTargets::SampleCount);
            depthOfFieldPass->Apply(&g);
            DrawQuad(quad);
            TheDevice->BlitFrameBuffer(rt.DofFrameBuffer(), rt.CurrentPingPongFrameBuffer(), 0, 0, w, h, 0, 0,
                                       w, h);
            // As in the resolve path, the swap leaves the depth-of-field image in the "other"
            // buffer for Blur.
            rt.SwapPingPong();
        }
        sceneColor = rt.DofColor();
    }
    Blur(rt, g);
    Blend(rt, g, sceneColor);
}

void EngineProgramSet::Blur(RenderTargets& rt, GlobalShaderParameters& g) {
    if (!complete || !HasTargets(rt)) {
        return;
    }
    // All three passes are updated first; if any of them lacks a program, nothing is drawn and no
    // target is touched.
    blurHorizontalFirstPass->Update();
    blurHorizontalPass->Update();
    blurVerticalPass->Update();
    if (!blurHorizontalFirstPass->HasProgram() || !blurHorizontalPass->HasProgram() ||
        !blurVerticalPass->HasProgram()) {
        return;
    }
    const int w = static_cast<int>(rt.GetSize().x);
    const int h = static_cast<int>(rt.GetSize().y);
    const int halvings = BlurHalvings(w);
    int width = w;
    int height = h;
    // Each step halves the size with integer division. For example, 1920 x 1080 with three
    // halvings gives 960 x 540, then 480 x 270, then 240 x 135, always into the lower-left corner.
    for (int i = 0; i < halvings; ++i) {
        TheDevice->BlitFrameBuffer(rt.OtherPingPongFrameBuffer(), rt.CurrentPingPongFrameBuffer(), 0, 0,
                                   width, height, 0, 0, width / 2, height / 2);
        rt.SwapPingPong();
        width /= 2;
        height /= 2;
    }
    // In the 1920 x 1080 example this is (0.125, 0.125), the share of the full-size texture that
    // the shrunk image fills.
    g.gPPGaussRelativeSize = Vec2(static_cast<float>(width) / static_cast<float>(w),
                                  static_cast<float>(height) / static_cast<float>(h));
    // Taken from the full size, because the textures keep their full size while only the corner is
    // used.
    g.gPPGaussPixelSize = Vec2(1.0f / rt.GetSize().x, 1.0f / rt.GetSize().y);

    // The horizontal pass runs first, then the vertical one. Each reads the other buffer and
    // writes the current one, so after the second swap the blurred image is in the other buffer.
    for (Pass* pass : {blurHorizontalFirstPass.get(), blurVerticalPass.get()}) {
        TheDevice->BindFrameBuffer(rt.CurrentPingPongFrameBuffer());
        g.gPPGauss = rt.OtherPingPongTexture();
        // The whole target is cleared at full size before the viewport shrinks to the corner, so
        // nothing stale lies around the drawn area.
        TheDevice->SetViewport(0, 0, w, h, 0.0f, 1.0f);
        TheDevice->Clear(true, false, 0);
        TheDevice->SetViewport(0, 0, width, height, 0.0f, 1.0f);
        pass->Apply(&g);
        DrawQuad(quad);
        rt.SwapPingPong();
    }
}

void EngineProgramSet::Blend(RenderTargets& rt, GlobalShaderParameters& g,
                             const std::shared_ptr<Texture>& sceneColor) {
    if (!complete || !HasTargets(rt)) {
        return;
    }
    blurBlendPass->Update();
    if (!blurBlendPass->HasProgram()) {
        return;
    }
    const int w = static_cast<int>(rt.GetSize().x);
    const int h = static_cast<int>(rt.GetSize().y);
    // Unlike Blur, this draws at full size into the output target rather than into a ping-pong
    // buffer.
    TheDevice->BindFrameBuffer(rt.OutputFrameBuffer());
    TheDevice->SetViewport(0, 0, w, h, 0.0f, 1.0f);
    // After Blur, the other ping-pong texture holds the blurred corner image.
    g.gPPGauss = rt.OtherPingPongTexture();
    g.gGBufferSourceA = sceneColor;
    // sceneColor is multisampled (main or depth-of-field target), whatever
    // count the last bind left.
    g.gGBufferSampleCount = static_cast<float>(RenderTargets::SampleCount);
    blurBlendPass->Apply(&g);
    DrawQuad(quad);
}
