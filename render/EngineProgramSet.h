#pragma once

#include <memory>

class Mesh;
class Pass;
class RenderTargets;
class Texture;
struct GlobalShaderParameters;

// The engine's own programs, built from fixed stubs of the shader library:
// the shadow pass every solid material shares, the blur, blend and
// depth-of-field passes of post-processing, the seven steps of the fluid
// simulation, and a full-screen quad (two triangles covering clip space, with
// texture coordinates 0 to 1). One set exists while the engine runs, made
// after the stub folder has been read.
class EngineProgramSet {
public:
    // Every stub key the set is built from, "uber" first; a null entry ends the list.
    static const char* const RequiredStubs[];

    // With every required stub in the library, creates and sets up the passes
    // (the post and fluid passes compile now, the shadow pass on first use)
    // and the quad. When a key is missing, the library's Error names it and
    // the set stays incomplete: no pass is made and IsComplete is false.
    EngineProgramSet();
    // Disconnects whatever still uses the post-processing passes, then releases
    // the passes and the quad.
    ~EngineProgramSet();
    EngineProgramSet(const EngineProgramSet&) = delete;
    EngineProgramSet& operator=(const EngineProgramSet&) = delete;

    bool IsComplete() const { return complete; }

    // Turns the main target's multisampled image into the output image:
    // depth of field when g.gPPDofEnabled is 0.5 or more (else a resolving
    // blit), then Blur, then Blend with the sharp image.
    void PostProcess(RenderTargets& rt, GlobalShaderParameters& g);
    // Halves the other ping-pong image until it is 256 wide or less, then
    // blurs it horizontally and vertically; afterwards the other ping-pong
    // texture holds the blurred image in its lower-left corner. Sets
    // gPPGaussRelativeSize, gPPGaussPixelSize and gPPGauss in g.
    void Blur(RenderTargets& rt, GlobalShaderParameters& g);
    // Draws sceneColor plus the blurred image into the output target. Like
    // the depth-of-field step, it sets gGBufferSampleCount to the sample
    // count of the multisampled image it hands over, since the count the last
    // bind left may belong to another target.
    void Blend(RenderTargets& rt, GlobalShaderParameters& g, const std::shared_ptr<Texture>& sceneColor);

    std::shared_ptr<Pass> shadowPass;
    std::shared_ptr<Pass> blurHorizontalFirstPass;
    std::shared_ptr<Pass> blurHorizontalPass;
    std::shared_ptr<Pass> blurVerticalPass;
    std::shared_ptr<Pass> blurBlendPass;
    std::shared_ptr<Pass> depthOfFieldPass;
    std::shared_ptr<Pass> fluidCurlPass;
    std::shared_ptr<Pass> fluidVorticityPass;
    std::shared_ptr<Pass> fluidDivergencePass;
    std::shared_ptr<Pass> fluidFadeoutPass;
    std::shared_ptr<Pass> fluidPressurePass;
    std::shared_ptr<Pass> fluidGradientSubtractPass;
    std::shared_ptr<Pass> fluidAdvectionPass;
    std::shared_ptr<Mesh> quad;

private:
    bool complete = false;
};

// The engine-wide set: made by the player after the stub folder is loaded,
// destroyed first at engine shut-down. Null before, after, and in tests that
// make their own.
extern std::unique_ptr<EngineProgramSet> TheEngineProgramSet;
