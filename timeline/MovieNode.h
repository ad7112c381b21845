#pragma once

#include "gfx/GlobalShaderParameters.h"
#include "graph/Node.h"
#include "graph/TypedSlot.h"
#include "timeline/ClipNode.h"

#include <array>
#include <memory>
#include <unordered_map>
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

    // Rebuilds the tracks when a clip is connected or disconnected, or when a
    // connected clip reports a change: the tracks are then what "clips" holds
    // at that moment. They are filled once, before they are next read
    // (GetTracks, GetLength, Render), so a document of many clips is sorted
    // once, not once per clip and input it connects; what a read could see
    // differently from the moment of the message is taken at the message
    // (see PlacesQuietly).
    void HandleMessage(const NodeMessage& message) override;

    // Beats until the last clip ends: the largest "Start time" + "Clip
    // Length", and 0 without clips or when no clip ends after beat 0.
    float GetLength();
    // Draws the frame for the beat into the targets. With targets that have
    // no framebuffers it draws nothing; without an engine program set there
    // is no post-processing.
    void Render(RenderTargets& renderTargets, float beatTime);
    // Refills the tracks from "clips" now, reading every clip now: each clip
    // goes to its track in connection order, then each track is sorted by
    // start time, stable, with start times that are not numbers last.
    void RebuildTracks() const;

    // The tracks as of the last change that came in (filled first if they
    // have not been since).
    const std::array<Track, TrackCount>& GetTracks() const;
    // Handed to every clip, scene and post-processing step; kept from frame to
    // frame, so a field no step rewrites keeps its last value.
    GlobalShaderParameters& GetParameters() { return parameters; }

    TypedSlot<ClipNode> clips{
        this, "clips", {.multi = true, .meaning = "the clips; the movie ends at the latest start + length"}};

private:
    // Where a connection of "clips" puts its clip: the clip it resolves to
    // (null when that is no clip, and then nowhere), the track and the start
    // time the clip reads.
    struct Placement {
        std::shared_ptr<ClipNode> clip;
        int track = 0;
        float start = 0.0f;
    };
    static Placement PlacementOf(const std::shared_ptr<Node>& connection);
    // Whether a connection's placement can change without a message reaching
    // the movie: a ghost (its copy is replaced under it, and the copy's own
    // changes go to the ghost), or a clip whose "Track" or "Start time" reads
    // a node that is not a constant (an operator's value changes when it is
    // updated, which sends nothing) or reads through a ghost. Any other
    // clip's placement changes only with a change reported to the movie, so
    // it reads the same at the next read as at the last message. A clip
    // reports a new connection of one of its value inputs as a value change
    // (ClipNode::HandleMessage), and is classified again on each report.
    static bool PlacesQuietly(const Node& connection);
    // Adds the connection to the quiet placements or takes it out, as it is
    // now held and wired.
    void Classify(const std::shared_ptr<Node>& connection);
    // Fills the tracks from "clips": the quiet placements as taken at the
    // last message, every other connection as it reads now.
    void FillTracks() const;

    // A cache of "clips", refilled on first use after a change.
    mutable std::array<Track, TrackCount> tracks;
    // A change came in since the tracks were filled.
    mutable bool tracksStale = false;
    // The placement of every connection that places quietly, taken at each
    // change message, by connection; usually empty.
    struct QuietPlacement {
        std::shared_ptr<Node> connection;
        Placement placement;
    };
    mutable std::unordered_map<const Node*, QuietPlacement> quietPlacements;
    // Every number starts at 0 (matrices as the identity), every texture null.
    GlobalShaderParameters parameters;
};
