#pragma once

#include "graph/Node.h"
#include "graph/TypedSlot.h"
#include "graph/ValueSlot.h"
#include "render/SceneNode.h"

class RenderTargets;
struct GlobalShaderParameters;

// "Clip": shows one scene from "Start time" for "Clip Length" beats on one of
// the movie's eight tracks. Its flags (floats, on at 0.5 or more, so they can
// be animated) say which target it draws into and what it clears first.
class ClipNode : public Node {
public:
    ClipNode();
    ~ClipNode() override;

    // Passes value changes and scene times on to the movie, which re-sorts its
    // tracks before it next reads them. A value input that is connected to
    // another node has changed its value as well, so that is passed on as a
    // value change too.
    void HandleMessage(const NodeMessage& message) override;

    // Draws the clip: the optional copy of the main image into the secondary
    // buffer, the clears with the choice of target, then the scene at its
    // scene time. localTime is the beat time minus "Start time". Without a
    // clear the scene draws into whatever target is bound.
    void Render(RenderTargets& rt, GlobalShaderParameters& g, float localTime);

    // "Track" truncated toward zero and clamped to 0 to 7; a value that is not
    // a number goes to track 0.
    int TrackIndex() const;

    TypedSlot<SceneNode> scene{this, "scene", {.meaning = "the scene the clip renders"}};
    ValueSlot<float> startTime{this, "Start time", {.meaning = "beat of the movie at which the clip starts"}};
    ValueSlot<float> clipLength{
        this, "Clip Length", {.meaning = "beats the clip lasts; it plays while start ≤ t < start + length"}};
    ValueSlot<float> track{
        this, "Track", {.meaning = "track 0 to 7 (truncated, clamped; NaN is 0); tracks draw from 0 up"}};
    // At 0 or more the scene's time counts from this beat instead of the start.
    ValueSlot<float> fakeStartTime{
        this,
        "Fake start time",
        {.meaning = "when 0 or more, the scene's time is t − this instead of t − \"Start time\""}};
    ValueSlot<float> clearColorBuffer{
        this,
        "Clear color buffer",
        {.meaning = "flag: clear the target's colour to black before the scene draws"}};
    ValueSlot<float> clearDepthBuffer{
        this, "Clear depth buffer", {.meaning = "flag: clear the target's depth before the scene draws"}};
    ValueSlot<float> copyToSecondaryBuffer{
        this,
        "Copy to secondary buffer",
        {.meaning =
             "flag: copy the picture drawn so far into the secondary buffer (`gSecondaryTexture`) first"}};
    ValueSlot<float> targetSquareBuffer{
        this,
        "Target square buffer",
        {.meaning = "flag: draw into the 1024 × 1024 square buffer (`gSquareTexture1`); only read when the "
                    "clip clears something"}};
    // Drawn after post-processing, straight into the output image.
    ValueSlot<float> afterPostprocess{
        this,
        "After postprocess",
        {.meaning = "flag: post-process the picture first, then draw this clip straight into the output"}};
};
