#include "render/SceneNode.h"

#include "gfx/GlobalShaderParameters.h"
#include "gfx/OpenGLAPI.h"
#include "graph/NodeRegistry.h"
#include "nodes/GlobalTimeNode.h"
#include "nodes/SceneTimeNode.h"
#include "render/RenderTargets.h"

#include <typeinfo>
#include <vector>

LUMO_REGISTER_NODE_CLASS(SceneNode, "Scene", SceneNode)

namespace {

// The shadow target has depth only; the colour part of its clear is moot.
constexpr int ShadowClearColor = 0x00FF80;

// Calls visit for each connection of the slot that resolves to a T, in
// connection order. Visiting may run handlers that change the list, so its
// size is read afresh and each node is held while it is visited.
template <typename T, typename Visit> void ForEachConnected(const Slot& slot, Visit visit) {
    for (size_t i = 0; i < slot.GetConnections().size(); ++i) {
        std::shared_ptr<Node> resolved = slot.GetConnections()[i]->Resolve();
        if (auto* node = dynamic_cast<T*>(resolved.get())) {
            visit(*node);
        }
    }
}

// ForEachConnected for the drawables, which every walk of a frame visits.
template <typename Visit> void ForEachDrawable(const Slot& slot, Visit visit) {
    for (size_t i = 0; i < slot.GetConnections().size(); ++i) {
        std::shared_ptr<Node> hold;
        if (Drawable* drawable = Drawable::FromConnection(slot.GetConnections()[i], hold)) {
            visit(*drawable);
        }
    }
}

} // namespace

SceneNode::SceneNode() : clock(std::make_shared<GlobalTimeNode>()) {
    shadowMapSize.SetDefault(Vec3(30.0f, 30.0f, 50.0f));
    skylightDirection.SetDefault(Vec3(0.5f, 0.5f, 0.5f));
    skylightColor.SetDefault(Vec3(1.0f, 1.0f, 1.0f));
    ambientFactor.SetDefault(0.2f);
    shadowSpread.SetDefault(10.0f);
    sampleSpread.SetDefault(5.0f);
    dofFocusDistance.SetDefault(50.0f);
    dofBlur.SetDefault(10.0f);
    dofScale.SetDefault(3.0f);
    dofBleed.SetDefault(0.04f);
}

SceneNode::~SceneNode() = default;

void SceneNode::Operate() {
    sceneTimeSlot.DisconnectAll(false);
    // Kept only for the walk: the list ends with the scene itself, which a
    // member would hold on to for ever.
    std::vector<std::shared_ptr<Node>> collected;
    CollectNodes(shared_from_this(), collected);
    for (const std::shared_ptr<Node>& node : collected) {
        // Exactly the scene time class: a class derived from it is not one.
        if (typeid(*node) == typeid(SceneTimeNode)) {
            sceneTimeSlot.Connect(node);
        }
    }
}

void SceneNode::HandleMessage(const NodeMessage& message) {
    switch (message.type) {
    case MessageType::ConnectionChanged:
    case MessageType::ValueChanged:
        Notify(MessageType::OutputChanged, nullptr, nullptr);
        break;
    case MessageType::InputsChanged:
        // The next SetTime collects the scene time nodes again.
        evaluated = false;
        break;
    case MessageType::SceneTime: {
        // Only a float value can carry a time; anything else has none to give.
        auto* source = dynamic_cast<ValueNode<float>*>(message.source.get());
        if (source) {
            sceneTime = *source->GetValue();
            for (size_t i = 0; i < sceneTimeSlot.GetConnections().size(); ++i) {
                std::shared_ptr<Node> node = sceneTimeSlot.GetConnections()[i];
                if (node != message.source) {
                    static_cast<SceneTimeNode&>(*node).SetValue(sceneTime);
                }
            }
        }
        NotifyDependants(MessageType::SceneTime);
        break;
    }
    default:
        break;
    }
}

void SceneNode::SetTime(float time) {
    Update();
    // Setting a value delivers its messages at once; hold each node while it does.
    for (size_t i = 0; i < sceneTimeSlot.GetConnections().size(); ++i) {
        std::shared_ptr<Node> node = sceneTimeSlot.GetConnections()[i];
        static_cast<SceneTimeNode&>(*node).SetValue(time);
    }
}

float SceneNode::FrameStep(float beat, float lastBeat) {
    const float step = beat - lastBeat;
    return step > MaxStep ? MaxStep : step;
}

Matrix SceneNode::LightView(const Vec3& direction, const Vec3& cameraTarget) {
    return Matrix::LookAt(-Normalize(direction), Vec3(0.0f, 0.0f, 0.0f), Vec3(0.0f, 1.0f, 0.0f)) *
           Matrix::Translation(-cameraTarget);
}

void SceneNode::DrawDrawables(const GlobalShaderParameters& g, PassKind kind) {
    ForEachDrawable(drawables, [&](Drawable& drawable) { drawable.Draw(g, kind); });
}

void SceneNode::Render(RenderTargets& rt, GlobalShaderParameters& g) {
    const float beat = *clock->GetValue();
    const float step = FrameStep(beat, lastBeatTime);
    lastBeatTime = beat;

    // Fluid passes bind their fluid's targets themselves.
    DrawDrawables(g, PassKind::Fluid);
    ForEachConnected<FluidNode>(fluids, [step](FluidNode& fluid) { fluid.Simulate(step); });

    // Read before anything below rewrites the record. On at 0.5, like the
    // clip flags these come from, so that a scene draws into the target its
    // clip chose and cleared.
    const bool directToScreen = g.gDirectToScreen >= 0.5f;
    const bool directToSquare = g.gDirectToSquare >= 0.5f;

    std::shared_ptr<CameraNode> view = std::dynamic_pointer_cast<CameraNode>(camera.GetNode());
    if (!view) {
        return;
    }
    RenderShadowMap(rt, g, *view, beat);

    if (directToSquare) {
        rt.BindSquareTarget(g);
    } else if (directToScreen) {
        rt.BindOutputTarget(g);
    } else {
        rt.BindMainTarget(g);
    }
    g.gSkylightBias = 0.0f;

    if (disableZPrepass.GetValue() < 0.5f) {
        // Depth only, from the camera, so the solid pass shades each pixel
        // once. Colour writes are off: the prepass must leave the target's
        // colour as the clip left it, whatever a shadow stub writes, and a
        // draw without colour costs the rasteriser no colour reads or writes.
        g.gSkylightTexture = rt.ShadowDepth();
        view->Apply(g);
        TheDevice->SetColorWrites(false);
        DrawDrawables(g, PassKind::Shadow);
        TheDevice->SetColorWrites(true);
    }

    view->Apply(g);
    g.gSkylightTexture = rt.ShadowDepth();
    DrawDrawables(g, PassKind::Solid);

    if (directToSquare || directToScreen) {
        return;
    }
    view->Apply(g);
    rt.BindMainColorTarget(g);
    g.gSkylightTexture = rt.ShadowDepth();
    DrawDrawables(g, PassKind::ZPostpass);
    // Post-processing takes its depth of field from the last main-target scene.
    g.gPPDofEnabled = dofEnabled.GetValue();
    g.gPPDofFocusDistance = dofFocusDistance.GetValue();
    g.gPPDofBlur = dofBlur.GetValue();
    g.gPPDofScale = dofScale.GetValue();
    g.gPPDofBleed = dofBleed.GetValue();
}

void SceneNode::RenderShadowMap(RenderTargets& rt, GlobalShaderParameters& g, CameraNode& view, float beat) {
    rt.BindShadowTarget(g);
    TheDevice->Clear(true, true, ShadowClearColor);

    const Vec3& halfSize = shadowMapSize.GetValue();
    g.gCamera = LightView(skylightDirection.GetValue(), view.target.GetValue());
    // The light view's third row points along the light, while Ortho takes
    // the view to look down -z, so depth falls along the light's travel. The
    // shadow stubs mirror it while they draw the map, and the solid stub reads
    // the map alike (engine/main/README.md); the matrices stay as documents'
    // own shadow stubs expect them.
    g.gProjection = Matrix::Ortho(-halfSize.x, -halfSize.y, halfSize.x, halfSize.y, -halfSize.z, halfSize.z);
    g.gWorld = Matrix::Identity();

    // The light's box is centred on the camera target unless a drawable forces
    // its own origin (given in the light's view) as the centre.
    Vec3 center(0.0f, 0.0f, 0.0f);
    ForEachDrawable(drawables, [&](Drawable& drawable) { drawable.CollectShadowCenter(g, center); });
    g.gCamera = Matrix::Translation(-center) * g.gCamera;
    g.gSkylightProjection = g.gProjection;
    g.gSkylightCamera = g.gCamera;

    // The direction as given, not normalised: stubs normalise it themselves.
    g.gSkylightDirection = skylightDirection.GetValue();
    g.gSkylightColor = skylightColor.GetValue();
    g.gSkylightAmbient = ambientFactor.GetValue();
    g.gSkylightSpread = shadowSpread.GetValue();
    g.gSkylightSampleSpread = sampleSpread.GetValue();
    g.gSkylightBias = shadowBias.GetValue();
    g.gSkylightTexture = nullptr;
    g.gTime = beat;
    DrawDrawables(g, PassKind::Shadow);
}
