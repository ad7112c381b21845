#include "timeline/ClipNode.h"

#include "gfx/GlobalShaderParameters.h"
#include "gfx/OpenGLAPI.h"
#include "graph/NodeRegistry.h"
#include "render/RenderTargets.h"

LUMO_REGISTER_NODE_CLASS(ClipNode, "Clip", ClipNode)

namespace {

bool IsOn(float flag) {
    return flag >= 0.5f;
}

} // namespace

ClipNode::ClipNode() {
    fakeStartTime.SetDefault(-1.0f);
}

ClipNode::~ClipNode() = default;

void ClipNode::HandleMessage(const NodeMessage& message) {
    switch (message.type) {
    case MessageType::ValueChanged:
        NotifyDependants(MessageType::ValueChanged);
        break;
    case MessageType::SceneTime:
        NotifyDependants(MessageType::SceneTime);
        break;
    case MessageType::ConnectionChanged:
        // A value input now reads another node, usually with another value:
        // the movie must sort this clip again, as for any value change.
        if (message.slot && message.slot != &scene) {
            NotifyDependants(MessageType::ValueChanged);
        }
        break;
    default:
        break;
    }
}

int ClipNode::TrackIndex() const {
    const float value = track.GetValue();
    // Clamped before the conversion: a float outside int's range (or a NaN)
    // has no int value.
    if (!(value >= 0.0f)) {
        return 0;
    }
    if (value >= 7.0f) {
        return 7;
    }
    return static_cast<int>(value);
}

void ClipNode::Render(RenderTargets& rt, GlobalShaderParameters& g, float localTime) {
    if (IsOn(copyToSecondaryBuffer.GetValue())) {
        const int w = static_cast<int>(g.gRenderTargetSize.x);
        const int h = static_cast<int>(g.gRenderTargetSize.y);
        TheDevice->BlitFrameBuffer(rt.MainFrameBuffer(), rt.SecondaryFrameBuffer(), 0, 0, w, h, 0, 0, w, h);
        // Leaves the main target bound for a clip that clears nothing. The
        // cache's binding is given up first, so that the bind reaches GL
        // whatever the cache held when the copy was made.
        TheDevice->ChangedBehindCache(CachedBinding::FrameBuffer);
        TheDevice->BindFrameBuffer(rt.MainFrameBuffer());
    }

    const bool clearColor = IsOn(clearColorBuffer.GetValue());
    const bool clearDepth = IsOn(clearDepthBuffer.GetValue());
    if (clearColor || clearDepth) {
        const float square = targetSquareBuffer.GetValue();
        g.gDirectToSquare = square;
        if (IsOn(square)) {
            rt.BindSquareTarget(g);
        } else if (IsOn(g.gDirectToScreen)) {
            rt.BindOutputTarget(g);
        } else {
            rt.BindMainTarget(g);
        }
        TheDevice->Clear(clearColor, clearDepth, 0x000000);
    }

    std::shared_ptr<SceneNode> shown = std::dynamic_pointer_cast<SceneNode>(scene.GetNode());
    if (!shown) {
        return;
    }
    const float fakeStart = fakeStartTime.GetValue();
    if (fakeStart >= 0.0f) {
        // The scene's time then counts from the fake start: t - fakeStart.
        localTime = startTime.GetValue() - fakeStart + localTime;
    }
    shown->SetTime(localTime);
    shown->Render(rt, g);
}
