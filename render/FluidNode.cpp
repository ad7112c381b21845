#include "render/FluidNode.h"

#include "gfx/GlobalShaderParameters.h"
#include "gfx/OpenGLAPI.h"
#include "gfx/Texture.h"
#include "graph/NodeRegistry.h"
#include "graph/ValueNode.h"
#include "render/EngineProgramSet.h"
#include "render/Mesh.h"
#include "render/Pass.h"
#include "system/Log.h"
#include "system/LogPlace.h"

#include <algorithm>
#include <string>
#include <vector>

LUMO_REGISTER_NODE_CLASS(FluidNode, "Fluid", FluidNode)

FluidNode::FluidNode(int velocitySize, int colorSize, float maxIterations)
    : velocitySize(velocitySize), colorSize(colorSize), maxIterations(maxIterations) {
    curlAmount.SetDefault(30.0f);
    pressureFade.SetDefault(0.8f);
    velocityDissipation.SetDefault(0.5f);
    colorDissipation.SetDefault(0.5f);
    iterations.SetDefault(0.0f);

    if (!TheDevice) {
        LOG_ERROR("No graphics device: the fluid has no textures");
        return;
    }
    if (!share.Set(TextureBytes(velocitySize, colorSize))) {
        // Made by the loader (whose place names the node) before its name is
        // set: the document id is all there is to name it by.
        std::string label = "Fluid";
        for (size_t i = LogPlaces::Depth(); i-- > 0;) {
            if (LogPlaces::At(i).documentId != LogPlace::NoId) {
                label = "Node " + std::to_string(LogPlaces::At(i).documentId) + " (\"Fluid\")";
                break;
            }
        }
        LOG_ERROR("%s: its textures would take %llu bytes, over what is left of the %llu bytes that the "
                  "generated meshes and fluid textures of one document may take (%llu taken by other "
                  "nodes); it simulates nothing and passes draw nothing into it",
                  label.c_str(), static_cast<unsigned long long>(TextureBytes(velocitySize, colorSize)),
                  static_cast<unsigned long long>(share.Limit()),
                  static_cast<unsigned long long>(share.UsedByOthers()));
        return;
    }
    // A new texture's contents are undefined; the simulation starts at rest
    // with no dye. Uploaded rather than cleared: the device clears alpha to 1,
    // and the dye's alpha is the author's to use.
    const int largest = std::max(colorSize, velocitySize);
    const std::vector<float> zeros(static_cast<size_t>(largest) * largest * 4, 0.0f);
    for (int i = 0; i < TextureCount; ++i) {
        const int size = TextureSize(i);
        textures[i] =
            TheDevice->CreateTexture(size, size, TextureFormat::RGBA16F, zeros.data(), false, false, false);
        framebuffers[i] = TheDevice->CreateFrameBuffer(nullptr, textures[i], nullptr);
    }
}

uint64_t FluidNode::TextureBytes(int velocitySize, int colorSize) {
    uint64_t bytes = 0;
    for (int i = 0; i < TextureCount; ++i) {
        const uint64_t size = static_cast<uint64_t>(i <= Color2 ? colorSize : velocitySize);
        bytes += size * size * TexelBytes;
    }
    return bytes;
}

FluidNode::~FluidNode() = default;

void FluidNode::PublishTextures(GlobalShaderParameters& g) {
    g.gFluidColor = textures[Color];
    g.gFluidVelocity1 = textures[Velocity1];
    g.gFluidVelocity2 = textures[Velocity2];
    g.gFluidVelocity3 = textures[Velocity3];
    g.gFluidCurl = textures[Curl];
    g.gFluidDivergence = textures[Divergence];
    g.gFluidPressure = textures[Pressure];
}

void FluidNode::BindColorTarget() {
    TheDevice->BindFrameBuffer(GetFrameBuffer(Color));
    TheDevice->SetViewport(0, 0, colorSize, colorSize, 0.0f, 1.0f);
}

void FluidNode::BindVelocityTarget() {
    TheDevice->BindFrameBuffer(GetFrameBuffer(Velocity1));
    TheDevice->SetViewport(0, 0, velocitySize, velocitySize, 0.0f, 1.0f);
}

void FluidNode::Bind(int index) const {
    TheDevice->BindFrameBuffer(GetFrameBuffer(index));
}

void FluidNode::Copy(int from, int to) const {
    const int size = TextureSize(from);
    TheDevice->CopyTexture(*textures[from], *textures[to], size, size);
}

void FluidNode::Simulate(float dt) {
    EngineProgramSet* set = TheEngineProgramSet.get();
    if (!set || !set->IsComplete() || !framebuffers[0]) {
        return;
    }
    const std::shared_ptr<Mesh>& quad = set->quad;
    auto draw = [&quad] {
        quad->Render(1, PrimitiveType::Triangles);
    };
    // One full-screen pass: the pass reads the record's current textures,
    // then draws into the target texture's framebuffer.
    auto run = [this, &draw](Pass& pass, GlobalShaderParameters& record, int target) {
        pass.Apply(&record);
        Bind(target);
        draw();
    };

    // The step's own record: every number it does not set stays 0.
    GlobalShaderParameters g;
    PublishTextures(g);
    g.gFluidForceDamp = 0.0001f;
    g.gFluidCurlAmount = curlAmount.GetValue();
    g.gFluidPressureFade = pressureFade.GetValue();
    g.gFluidDeltaTime = dt;
    const float velocityTexel = 1.0f / static_cast<float>(velocitySize);
    g.gRenderTargetSizeRecip = Vec2(velocityTexel, velocityTexel);

    TheDevice->SetViewport(0, 0, velocitySize, velocitySize, 0.0f, 1.0f);

    run(*set->fluidCurlPass, g, Curl);
    run(*set->fluidVorticityPass, g, Velocity2);
    run(*set->fluidDivergencePass, g, Divergence);
    run(*set->fluidFadeoutPass, g, Pressure2);

    // Each relaxation reads the previous result through gFluidPressure and
    // writes pressure2; the program stays bound for all of them.
    Bind(Pressure2);
    set->fluidPressurePass->Apply(&g);
    float steps = iterations.GetValue();
    if (steps > maxIterations) {
        if (steps != warnedIterations) {
            const std::string label = GetName().empty() ? "Fluid" : "Fluid \"" + GetName() + "\"";
            LOG_WARNING("%s: \"Iterations\" %g is more than %g; %g relaxation steps are run", label.c_str(),
                        static_cast<double>(steps), static_cast<double>(maxIterations),
                        static_cast<double>(maxIterations));
            warnedIterations = steps;
        }
        steps = maxIterations;
    }
    // Compared as float, so that NaN never reaches an int cast.
    for (int i = 0; static_cast<float>(i) + 1.0f <= steps; ++i) {
        Copy(Pressure2, Pressure);
        Bind(Pressure2);
        draw();
    }
    Copy(Pressure2, Pressure);

    run(*set->fluidGradientSubtractPass, g, Velocity3);

    // The advected quantity is the velocity itself.
    g.gFluidDissipation = velocityDissipation.GetValue();
    g.gFluidColor = textures[Velocity3];
    run(*set->fluidAdvectionPass, g, Velocity1);

    TheDevice->SetViewport(0, 0, colorSize, colorSize, 0.0f, 1.0f);
    const float colorTexel = 1.0f / static_cast<float>(colorSize);
    g.gRenderTargetSizeRecip = Vec2(colorTexel, colorTexel);
    g.gFluidDissipation = colorDissipation.GetValue();
    g.gFluidColor = textures[Color];
    run(*set->fluidAdvectionPass, g, Color2);

    Copy(Color2, Color);
}
