#pragma once

#include "system/TimeCallbacks.h"

#include <utility>

class MovieNode;
class RenderTargets;

// A frame at a beat, in the one order every frame is drawn, whoever draws it
// (the player's frame loop, the profiler, the checker, tests, benchmarks):
// first every time callback receives the beat (the "Global Time" nodes, and
// through them each scene's clock, from which its fluids take their step),
// then draw() draws. A frame drawn without the first step shows the last
// frame's animation and stops every fluid.
template <typename Draw> void RunFrame(float beatTime, Draw&& draw) {
    TimeCallbacks::CallAll(beatTime);
    std::forward<Draw>(draw)();
}

// RunFrame with the movie drawing the beat into the targets. Presenting the
// output image is the caller's.
void DrawMovieFrame(MovieNode& movie, RenderTargets& targets, float beatTime);
