/*
 * Draws one movie frame at a beat in RunFrame's fixed order.
 */
#include "timeline/MovieFrame.h"

#include "timeline/MovieNode.h"

void DrawMovieFrame(MovieNode& movie, RenderTargets& targets, float beatTime) {
    RunFrame(beatTime, [&] { movie.Render(targets, beatTime); });
}
