#pragma once

#include "document/GeneratedMemoryBudget.h"
#include "gfx/FrameBuffer.h"
#include "graph/ValueSlot.h"
#include "render/FluidPassHooks.h"

#include <cstdint>
#include <memory>

class Texture;
struct GlobalShaderParameters;

// "Fluid": a two-dimensional incompressible fluid living in textures, a
// 512 x 512 velocity field and a 1024 x 1024 dye field (documents always get
// these sizes; code may ask for others). Scenes step it once
// per render; drawables feed it through fluid passes that name it as their
// colour or velocity target, and any pass can read it through "Fluid source".
// The step is a fixed sequence of full-screen passes of the engine program
// set; what each computes is up to the stubs under fluid/.
class FluidNode : public FluidPassHooks {
public:
    // The sizes and the relaxation limit of every fluid a document makes.
    // Relaxation steps beyond the limit stall a frame for nothing a demo
    // could show; a count like 1e9 would hang the player.
    static constexpr int VelocitySize = 512;
    static constexpr int ColorSize = 1024;
    static constexpr float MaxIterations = 1000.0f;
    static constexpr int TextureCount = 9;

    // Bytes of one texel of the RGBA16F textures.
    static constexpr int TexelBytes = 8;

    // Makes the nine textures, all zero, and their framebuffers: the velocity
    // textures velocitySize pixels square, the two dye textures colorSize;
    // more "Iterations" than maxIterations count as maxIterations. The
    // textures' memory (TextureBytes) is charged to the document's budget
    // (GeneratedMemoryBudget) first. Over the budget: one Error, no textures;
    // the fluid then never steps and passes that draw into it draw nothing.
    explicit FluidNode(int velocitySize = VelocitySize, int colorSize = ColorSize,
                       float maxIterations = MaxIterations);
    ~FluidNode() override;

    // One step of dt beats: curl, vorticity confinement, divergence, pressure
    // fade, "Iterations" pressure relaxations, gradient subtraction, then
    // advection of the velocity and of the dye. Needs the engine program set;
    // without one the step does nothing.
    void Simulate(float dt);

    // FluidPassHooks
    void PublishTextures(GlobalShaderParameters& g) override;
    void BindColorTarget() override;
    void BindVelocityTarget() override;
    bool HasTextures() const override { return framebuffers[0] != nullptr; }

    // GPU bytes of the nine textures of a fluid of these sizes: 30 MiB at
    // the document's sizes.
    static uint64_t TextureBytes(int velocitySize = VelocitySize, int colorSize = ColorSize);

    ValueSlot<float> curlAmount{
        this, "Curl", {.meaning = "vorticity confinement: spins small eddies up again; 0 is off"}};
    ValueSlot<float> pressureFade{
        this,
        "Pressure Fade",
        {.meaning = "share of the last step's pressure the solve starts from (0 to 1)"}};
    ValueSlot<float> velocityDissipation{
        this, "Velocity Dissipation", {.meaning = "share of the velocity left after one beat (0 to 1)"}};
    ValueSlot<float> colorDissipation{
        this, "Color Dissipation", {.meaning = "share of the dye left after one beat (0 to 1)"}};
    // Pressure relaxation steps, truncated toward zero; 0 or less: none; more
    // than the limit (1000 in documents) count as the limit (with one Warning
    // per value).
    ValueSlot<float> iterations{this,
                                "Iterations",
                                {.meaning = "pressure relaxations per step (at most 1000); 0 leaves the flow "
                                            "compressible, 20 to 40 keep splats together"}};

    // In the order they are made; each has framebuffers[i] with it as colour 0.
    enum TextureIndex : int {
        Color = 0,
        Color2,
        Velocity1,
        Velocity2,
        Velocity3,
        Curl,
        Divergence,
        Pressure,
        Pressure2,
    };
    const std::shared_ptr<Texture>& GetTexture(int index) const { return textures[index]; }
    // The name of texture index's framebuffer; 0 when there are no textures.
    int GetFrameBuffer(int index) const { return FrameBufferName(framebuffers[index]); }
    // Side of texture index in pixels.
    int TextureSize(int index) const { return index <= Color2 ? colorSize : velocitySize; }

private:
    void Bind(int index) const;
    void Copy(int from, int to) const;

    const int velocitySize;
    const int colorSize;
    const float maxIterations;
    std::shared_ptr<Texture> textures[TextureCount];
    // After the textures, so that they go first.
    std::shared_ptr<FrameBuffer> framebuffers[TextureCount];
    // The last "Iterations" value warned about, so a too-large count is
    // reported once, not every frame.
    float warnedIterations = 0.0f;
    GeneratedMemoryShare share;
};
