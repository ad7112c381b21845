#pragma once

#include "gfx/GlobalShaderParameters.h"
#include "graph/Node.h"
#include "graph/TypedSlot.h"
#include "timeline/ClipNode.h"

#include <array>
#include <memory>
#include <vector>

class RenderTargets;

// "Movie": the document's timeline. Its clips are sorted into eight tracks by
// their "Track" value and, within a track, by start time; a frame draws the
// track's first clip that contains the beat, track 0 first, so later tracks
// draw over earlier ones. Post-processing runs once per frame: before the
// first clip marked "After postprocess", otherwise after all tracks.
class MovieNode : public Node {
public:
    static constexpr int TrackCount = 8;
    using Track = std::vector<std::shared_ptr<ClipNode>>;

    MovieNode();
    ~MovieNode() override;

    // Marks the tracks for a rebuild when a clip is connected or disconnected,
    // or when a connected clip reports a change. They are rebuilt once, before
    // they are next read (GetTracks, GetLength, Render): a document of many
    // clips is sorted once, not once per clip and input it connects.
    void HandleMessage(const NodeMessage& message) override;

    // Beats until the last clip ends: the largest "Start time" + "Clip
    // Length", and 0 without clips or when no clip ends after beat 0.
    float GetLength();
    // Draws the frame for the beat into the targets. With targets that have
    // no framebuffers it draws nothing; without an engine program set there
    // is no post-processing.
    void Render(RenderTargets& renderTargets, float beatTime);
    // Refills the tracks from "clips" now: each clip goes to its track in
    // connection order, then each track is sorted by start time, stable, with
    // start times that are not numbers last.
    void RebuildTracks() const;

    // The tracks, rebuilt first when a change has come in since the last build.
    const std::array<Track, TrackCount>& GetTracks() const;
    // Handed to every clip, scene and post-processing step; kept from frame to
    // frame, so a field no step rewrites keeps its last value.
    GlobalShaderParameters& GetParameters() { return parameters; }

    TypedSlot<ClipNode> clips{this, "clips", true};

private:
    // A cache of "clips", refilled on first use after a change.
    mutable std::array<Track, TrackCount> tracks;
    // A change came in since the tracks were filled.
    mutable bool tracksStale = false;
    // Every number starts at 0 (matrices as the identity), every texture null.
    GlobalShaderParameters parameters;
};
