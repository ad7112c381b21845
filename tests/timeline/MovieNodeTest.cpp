#include "timeline/MovieNode.h"
#include "document/LoadDocument.h"
#include "graph/Document.h"
#include "graph/Ghost.h"
#include "graph/NodeRegistry.h"
#include "graph/ValueNode.h"
#include "nodes/SceneTimeNode.h"
#include "timeline/ClipNode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

std::shared_ptr<MovieNode> NewMovie() {
    return std::static_pointer_cast<MovieNode>(NodeRegistry::Instance().FindByName("Movie")->Create());
}

std::shared_ptr<ClipNode> NewClip(float start, float length, float trackValue = 0.0f) {
    auto clip = std::static_pointer_cast<ClipNode>(NodeRegistry::Instance().FindByName("Clip")->Create());
    clip->startTime.DefaultNode()->SetValue(start);
    clip->clipLength.DefaultNode()->SetValue(length);
    clip->track.DefaultNode()->SetValue(trackValue);
    return clip;
}

// The track index each clip sits on, -1 when it is on none.
int TrackOf(const MovieNode& movie, const std::shared_ptr<ClipNode>& clip) {
    for (int k = 0; k < MovieNode::TrackCount; ++k) {
        for (const auto& placed : movie.GetTracks()[k]) {
            if (placed == clip) {
                return k;
            }
        }
    }
    return -1;
}

TEST(ClipNode, SlotsAndDefaults) {
    auto clip = NewClip(0.0f, 0.0f);
    const char* names[] = {"scene",
                           "Start time",
                           "Clip Length",
                           "Track",
                           "Fake start time",
                           "Clear color buffer",
                           "Clear depth buffer",
                           "Copy to secondary buffer",
                           "Target square buffer",
                           "After postprocess"};
    ASSERT_EQ(clip->GetInputs().size(), std::size(names));
    for (size_t i = 0; i < std::size(names); ++i) {
        EXPECT_EQ(clip->GetInputs()[i]->GetName(), names[i]);
    }
    EXPECT_EQ(clip->fakeStartTime.GetValue(), -1.0f);
    for (const ValueSlot<float>* flag :
         {&clip->clearColorBuffer, &clip->clearDepthBuffer, &clip->copyToSecondaryBuffer,
          &clip->targetSquareBuffer, &clip->afterPostprocess}) {
        EXPECT_EQ(flag->GetValue(), 0.0f);
    }
}

TEST(MovieNode, TrackIsTruncatedThenClampedToZeroToSeven) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float value;
        int track;
    } cases[] = {
        {0.0f, 0},  {2.9f, 2},   {-3.0f, 0}, {12.0f, 7}, {7.0f, 7},
        {7.99f, 7}, {8.0f, 7},   {-0.5f, 0}, {0.99f, 0}, {6.5f, 6},
        {1e30f, 7}, {-1e30f, 0}, {inf, 7},   {-inf, 0},  {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    auto movie = NewMovie();
    std::vector<std::shared_ptr<ClipNode>> clips;
    for (const Case& c : cases) {
        clips.push_back(NewClip(0.0f, 1.0f, c.value));
        movie->clips.Connect(clips.back());
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(TrackOf(*movie, clips[i]), cases[i].track) << "Track " << cases[i].value;
    }
}

TEST(MovieNode, TracksAreSortedByStartKeepingConnectionOrderForTies) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto movie = NewMovie();
    // Connection order; on track 3.
    std::vector<std::shared_ptr<ClipNode>> clips = {NewClip(5, 1, 3), NewClip(1, 1, 3),   NewClip(3, 1, 3),
                                                    NewClip(1, 1, 3), NewClip(nan, 1, 3), NewClip(0, 1, 3),
                                                    NewClip(-2, 1, 3)};
    for (const auto& clip : clips) {
        movie->clips.Connect(clip);
    }
    const MovieNode::Track expected = {clips[6], clips[5], clips[1], clips[3], clips[2], clips[0], clips[4]};
    EXPECT_EQ(movie->GetTracks()[3], expected);
    for (int k = 0; k < MovieNode::TrackCount; ++k) {
        EXPECT_EQ(movie->GetTracks()[k].size(), k == 3 ? clips.size() : 0u) << k;
    }
}

TEST(MovieNode, TracksFollowEveryChangeOfTheirClips) {
    auto movie = NewMovie();
    auto a = NewClip(0.0f, 4.0f);
    auto b = NewClip(2.0f, 4.0f);
    movie->clips.Connect(a);
    movie->clips.Connect(b);
    EXPECT_EQ(movie->GetTracks()[0], (MovieNode::Track{a, b}));

    // A new start time re-sorts the track.
    a->startTime.DefaultNode()->SetValue(3.0f);
    EXPECT_EQ(movie->GetTracks()[0], (MovieNode::Track{b, a}));
    // A new track moves the clip.
    b->track.DefaultNode()->SetValue(5.0f);
    EXPECT_EQ(movie->GetTracks()[0], (MovieNode::Track{a}));
    EXPECT_EQ(movie->GetTracks()[5], (MovieNode::Track{b}));
    // A start time read from a node connected after the clip joined the movie
    // (a document may list the movie before its clips).
    auto start = std::make_shared<StaticValueNode<float>>();
    start->SetValue(1.0f);
    b->track.DefaultNode()->SetValue(0.0f);
    b->startTime.Connect(start);
    EXPECT_EQ(movie->GetTracks()[0], (MovieNode::Track{b, a}));
    // ... and later values of that node.
    start->SetValue(9.0f);
    EXPECT_EQ(movie->GetTracks()[0], (MovieNode::Track{a, b}));
    // A disconnected clip leaves its track.
    movie->clips.Disconnect(a);
    EXPECT_EQ(movie->GetTracks()[0], (MovieNode::Track{b}));
    EXPECT_EQ(TrackOf(*movie, a), -1);
}

TEST(MovieNode, LengthIsTheLatestClipEnd) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        std::vector<std::vector<float>> clips; // start, length, track
        float length;
    } cases[] = {
        {"no clips", {}, 0.0f},
        {"two overlapping clips", {{0, 8, 0}, {6, 4, 0}}, 10.0f},
        {"on different tracks", {{0, 8, 0}, {6, 4, 7}, {1, 2, 3}}, 10.0f},
        {"every end at or before 0", {{-5, 2, 0}, {0, 0, 1}}, 0.0f},
        {"a negative length", {{2, -1, 0}}, 1.0f},
        {"a clip without a start is left out", {{nan, 4, 0}, {1, 2, 0}}, 3.0f},
        {"single precision", {{0.1f, 0.2f, 0}}, 0.2f + 0.1f},
    };
    for (const auto& c : cases) {
        auto movie = NewMovie();
        for (const auto& values : c.clips) {
            movie->clips.Connect(NewClip(values[0], values[1], values[2]));
        }
        EXPECT_EQ(movie->GetLength(), c.length) << c.what;
    }
}

// A start time that counts how often it is read: sorting the tracks reads
// every clip's start once.
class CountedStart : public StaticValueNode<float> {
public:
    explicit CountedStart(uint64_t& reads) : reads(reads) {}
    const float* GetValue() override {
        ++reads;
        return StaticValueNode<float>::GetValue();
    }
    // The value, without counting a read.
    float Peek() const { return value; }

private:
    uint64_t& reads;
};

float StartOf(const ClipNode& clip) {
    return std::static_pointer_cast<CountedStart>(clip.startTime.GetConnectedNode())->Peek();
}

// Clips come in one by one as a document loads, and each connection and value
// change used to sort the tracks again: N clips cost N sorts of up to N
// clips. A whole batch of changes is sorted once, when the tracks are next read.
TEST(MovieNode, ABatchOfChangesIsSortedOnceWhenTheTracksAreNextRead) {
    constexpr int Count = 2000;
    uint64_t reads = 0;
    auto movie = NewMovie();
    std::vector<std::shared_ptr<ClipNode>> clips;
    std::vector<std::shared_ptr<CountedStart>> starts;
    for (int i = 0; i < Count; ++i) {
        starts.push_back(std::make_shared<CountedStart>(reads));
        starts.back()->SetValue(static_cast<float>(Count - i));
        clips.push_back(NewClip(0.0f, 1.0f, static_cast<float>(i % MovieNode::TrackCount)));
        // Half the start times are connected after the clip joined the movie,
        // as when a document lists the movie first.
        if (i % 2 == 0) {
            clips.back()->startTime.Connect(starts.back());
        }
        movie->clips.Connect(clips.back());
        if (i % 2 == 1) {
            clips.back()->startTime.Connect(starts.back());
        }
    }
    EXPECT_EQ(reads, 0u) << "nothing is sorted while the clips come in";
    auto expectSorted = [&](const char* when) {
        for (int k = 0; k < MovieNode::TrackCount; ++k) {
            const MovieNode::Track& track = movie->GetTracks()[k];
            ASSERT_EQ(track.size(), static_cast<size_t>(Count / MovieNode::TrackCount)) << when;
            for (size_t i = 0; i < track.size(); ++i) {
                EXPECT_EQ(track[i]->TrackIndex(), k) << when;
                if (i > 0) {
                    ASSERT_LT(StartOf(*track[i - 1]), StartOf(*track[i]))
                        << when << ", track " << k << ", " << i;
                }
            }
        }
    };
    movie->GetTracks();
    EXPECT_EQ(reads, static_cast<uint64_t>(Count)) << "one sort";
    movie->GetTracks();
    EXPECT_EQ(reads, static_cast<uint64_t>(Count)) << "no change, no sort";
    expectSorted("after the clips came in");

    // Every start changes (the order turns round): one more sort.
    reads = 0;
    for (int i = 0; i < Count; ++i) {
        starts[static_cast<size_t>(i)]->SetValue(static_cast<float>(i));
    }
    EXPECT_EQ(reads, 0u);
    movie->GetTracks();
    EXPECT_EQ(reads, static_cast<uint64_t>(Count));
    expectSorted("after every start changed");

    // A clip that leaves is let go before the tracks are read again.
    std::weak_ptr<ClipNode> leaving = clips.back();
    movie->clips.Disconnect(clips.back());
    clips.pop_back();
    starts.pop_back();
    EXPECT_TRUE(leaving.expired());
}

// A value that changes when it is updated, which sends nothing: what an
// operator or a spline does.
class UpdatedValue : public ValueNode<float> {
public:
    const float* GetValue() override { return &out; }
    void Operate() override { out = next; }
    float next = 0.0f;
    float out = 0.0f;
};

// The tracks are what the clips were at the last change the movie heard of,
// not what they are when the tracks are read: a start time that moved without
// a message is sorted by where it stood.
TEST(MovieNode, TracksKeepWhatTheClipsWereAtTheLastChange) {
    auto movie = NewMovie();
    auto early = NewClip(2.0f, 1.0f);
    auto late = NewClip(0.0f, 1.0f);
    auto start = std::make_shared<UpdatedValue>();
    start->next = 5.0f;
    late->startTime.Connect(start);
    movie->clips.Connect(early);
    movie->clips.Connect(late);
    // Reads 5 from now on, but the movie was told nothing.
    start->Update();
    EXPECT_EQ(movie->GetTracks()[0], (MovieNode::Track{late, early}));
    // The next change sorts every clip as it is then.
    early->startTime.SetDefault(3.0f);
    EXPECT_EQ(movie->GetTracks()[0], (MovieNode::Track{early, late}));
}

// A ghost clip goes into the tracks as it resolves when the change comes in:
// here its original, before the original's object exposes "Clip Length" and
// the ghost takes a copy of it (whose length is its own default, 0). Only a
// later change of the clips puts the copy in.
TEST(MovieNode, AGhostClipIsTakenAsItResolvesWhenTheChangeComesIn) {
    std::shared_ptr<Document> document = LoadDocument(R"({"nodes": [
        {"node": "ghost", "id": 5, "slots": {"Original": {"connect": 4}}},
        {"node": "Movie", "id": 3, "slots": {"clips": {"connect": [5]}}},
        {"node": "Clip", "id": 4, "slots": {"Clip Length": {"ghost": true, "default": 8}}},
        {"node": "Document", "id": 1, "slots": {"movie": {"connect": 3}}}]})");
    ASSERT_NE(document, nullptr);
    auto movie = std::dynamic_pointer_cast<MovieNode>(document->movie.GetNode());
    ASSERT_NE(movie, nullptr);
    ASSERT_EQ(movie->clips.GetConnections().size(), 1u);
    auto* ghost = dynamic_cast<Ghost*>(movie->clips.GetConnections()[0].get());
    ASSERT_NE(ghost, nullptr);
    auto original = std::dynamic_pointer_cast<ClipNode>(ghost->originalSlot.GetConnectedNode());
    auto copy = std::dynamic_pointer_cast<ClipNode>(ghost->Resolve());
    ASSERT_TRUE(original && copy);
    ASSERT_NE(copy, original);

    EXPECT_EQ(movie->GetLength(), 8.0f);
    EXPECT_EQ(movie->GetTracks()[0], MovieNode::Track{original});

    auto other = NewClip(0.0f, 2.0f);
    movie->clips.Connect(other);
    EXPECT_EQ(movie->GetTracks()[0], (MovieNode::Track{copy, other}));
    EXPECT_EQ(movie->GetLength(), 2.0f);
}

// Stands where the movie stands: downstream of a clip.
class ClipListener : public Node {
public:
    void HandleMessage(const NodeMessage& message) override { types.push_back(message.type); }
    TypedSlot<ClipNode> clip{this, "clip"};
    std::vector<MessageType> types;
};

TEST(ClipNode, PassesValueChangesAndSceneTimesDownstream) {
    auto clip = NewClip(0.0f, 1.0f);
    auto scene = std::make_shared<SceneNode>();
    auto sceneTime = std::make_shared<SceneTimeNode>();
    scene->shadowBias.Connect(sceneTime);
    clip->scene.Connect(scene);
    auto listener = std::make_shared<ClipListener>();
    listener->clip.Connect(clip);

    listener->types.clear();
    clip->clearColorBuffer.DefaultNode()->SetValue(1.0f);
    EXPECT_EQ(listener->types, std::vector<MessageType>{MessageType::ValueChanged});

    listener->types.clear();
    sceneTime->NotifyDependants(MessageType::SceneTime);
    EXPECT_EQ(std::count(listener->types.begin(), listener->types.end(), MessageType::SceneTime), 1);

    // Reconnecting the scene is no value change.
    listener->types.clear();
    clip->scene.Connect(std::make_shared<SceneNode>());
    EXPECT_EQ(std::count(listener->types.begin(), listener->types.end(), MessageType::ValueChanged), 0);
}

TEST(MovieNode, TheDocumentsMovieSlotTakesOnlyAMovie) {
    auto document = NodeRegistry::Instance().FindByName("Document")->Create();
    EXPECT_FALSE(document->FindSlot("movie")->Connect(NewClip(0.0f, 1.0f)));
    EXPECT_TRUE(document->FindSlot("movie")->Connect(NewMovie()));
}

} // namespace
