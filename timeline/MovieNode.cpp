#include "timeline/MovieNode.h"

#include "gfx/OpenGLAPI.h"
#include "graph/NodeRegistry.h"
#include "render/EngineProgramSet.h"
#include "render/RenderTargets.h"

#include <algorithm>
#include <cmath>
#include <utility>

LUMO_REGISTER_NODE_CLASS(MovieNode, "Movie", MovieNode)

namespace {

// Ascending, with start times that are not numbers after all others, so the
// order stays strict and weak whatever the clips hold.
bool StartsEarlier(float a, float b) {
    if (std::isnan(b)) {
        return !std::isnan(a);
    }
    return a < b;
}

void PostProcess(RenderTargets& rt, GlobalShaderParameters& g) {
    if (TheEngineProgramSet) {
        TheEngineProgramSet->PostProcess(rt, g);
    }
}

} // namespace

MovieNode::MovieNode() = default;

MovieNode::~MovieNode() = default;

void MovieNode::HandleMessage(const NodeMessage& message) {
    if ((message.type != MessageType::ConnectionChanged && message.type != MessageType::ValueChanged) ||
        message.slot != &clips) {
        return;
    }
    if (message.source) {
        // A clip connected or disconnected, or one that reports a change
        // (it may read other nodes now).
        Classify(message.source);
    } else if (message.type == MessageType::ConnectionChanged) {
        // Every clip went at once.
        quietPlacements.clear();
        for (const std::shared_ptr<Node>& connection : clips.GetConnections()) {
            Classify(connection);
        }
    }
    // What this moment's rebuild would read of the connections a later read
    // might see otherwise.
    for (auto& [key, quiet] : quietPlacements) {
        quiet.placement = PlacementOf(quiet.connection);
    }
    if (!tracksStale) {
        tracksStale = true;
        // A clip that has left is let go now, not at the next read.
        for (Track& track : tracks) {
            track.clear();
        }
    }
}

MovieNode::Placement MovieNode::PlacementOf(const std::shared_ptr<Node>& connection) {
    Placement placement;
    placement.clip = std::dynamic_pointer_cast<ClipNode>(connection->Resolve());
    if (placement.clip) {
        placement.track = placement.clip->TrackIndex();
        placement.start = placement.clip->startTime.GetValue();
    }
    return placement;
}

namespace {

// Whether the slot's value can change without its owner being told: when it
// reads a node that is not a constant, or reads through a ghost.
bool ReadsQuietly(const ValueSlot<float>& slot) {
    if (slot.HasUnmadeDefault()) {
        return false;
    }
    const Node* node = slot.GetConnectedNode().get();
    return node && (node->IsGhost() || !dynamic_cast<const StaticValueNode<float>*>(node));
}

} // namespace

bool MovieNode::PlacesQuietly(const Node& connection) {
    if (connection.IsGhost()) {
        return true;
    }
    const auto* clip = dynamic_cast<const ClipNode*>(&connection);
    return clip && (ReadsQuietly(clip->track) || ReadsQuietly(clip->startTime));
}

void MovieNode::Classify(const std::shared_ptr<Node>& connection) {
    if (clips.Holds(connection.get()) && PlacesQuietly(*connection)) {
        quietPlacements.try_emplace(connection.get(), QuietPlacement{connection, {}});
    } else {
        quietPlacements.erase(connection.get());
    }
}

const std::array<MovieNode::Track, MovieNode::TrackCount>& MovieNode::GetTracks() const {
    if (tracksStale) {
        FillTracks();
    }
    return tracks;
}

void MovieNode::RebuildTracks() const {
    for (auto& [key, quiet] : quietPlacements) {
        quiet.placement = PlacementOf(quiet.connection);
    }
    FillTracks();
}

void MovieNode::FillTracks() const {
    // Cleared first: a change reported while the values are read marks the
    // tracks again, for the next read.
    tracksStale = false;
    std::array<std::vector<std::pair<float, std::shared_ptr<ClipNode>>>, TrackCount> sorted;
    for (const std::shared_ptr<Node>& connection : clips.GetConnections()) {
        // A clip that places itself only with a reported change reads now
        // what it read at the last message; the others were read then.
        // (Read from inside a message handler, a change whose report is
        // still queued would show early: nothing reads the tracks there.)
        auto quiet = quietPlacements.empty() ? quietPlacements.end() : quietPlacements.find(connection.get());
        Placement placement =
            quiet != quietPlacements.end() ? quiet->second.placement : PlacementOf(connection);
        if (placement.clip) {
            sorted[static_cast<size_t>(placement.track)].emplace_back(placement.start,
                                                                      std::move(placement.clip));
        }
    }
    for (int k = 0; k < TrackCount; ++k) {
        std::stable_sort(sorted[k].begin(), sorted[k].end(),
                         [](const auto& a, const auto& b) { return StartsEarlier(a.first, b.first); });
        Track filled;
        filled.reserve(sorted[k].size());
        for (auto& entry : sorted[k]) {
            filled.push_back(std::move(entry.second));
        }
        tracks[k] = std::move(filled);
    }
}

float MovieNode::GetLength() {
    float length = 0.0f;
    for (const Track& clipsOfTrack : GetTracks()) {
        for (const std::shared_ptr<ClipNode>& clip : clipsOfTrack) {
            const float end = clip->clipLength.GetValue() + clip->startTime.GetValue();
            if (end > length) {
                length = end;
            }
        }
    }
    return length;
}

void MovieNode::Render(RenderTargets& renderTargets, float beatTime) {
    // A render-target set whose size was refused has no framebuffers; name 0
    // would be the window.
    if (renderTargets.MainFrameBuffer() == 0) {
        return;
    }
    parameters.gDirectToScreen = 0.0f;
    bool drew = false;
    bool postDone = false;
    for (int k = 0; k < TrackCount; ++k) {
        // Rendering a clip may run handlers that change the clips: hold the
        // clip, read the track afresh (rebuilt when it changed), and leave the
        // track once a clip drew.
        for (size_t i = 0; i < GetTracks()[k].size(); ++i) {
            std::shared_ptr<ClipNode> clip = GetTracks()[k][i];
            const float start = clip->startTime.GetValue();
            const float length = clip->clipLength.GetValue();
            if (start <= beatTime && start + length > beatTime) {
                if (clip->afterPostprocess.GetValue() >= 0.5f) {
                    if (!postDone) {
                        PostProcess(renderTargets, parameters);
                        postDone = true;
                    }
                    parameters.gDirectToScreen = 1.0f;
                }
                clip->Render(renderTargets, parameters, beatTime - start);
                drew = true;
                break;
            }
            if (start > beatTime) {
                // The track is sorted: no later clip has started yet.
                break;
            }
        }
    }
    if (!drew) {
        renderTargets.BindOutputTarget(parameters);
        TheDevice->Clear(true, true, 0x000000);
    } else if (!postDone) {
        PostProcess(renderTargets, parameters);
    }
}
