#pragma once

#include "graph/Node.h"
#include "graph/TypedSlot.h"

// The document's timeline: eight tracks of clips rendered by beat time.
// The tracks, clips and rendering are not built yet; documents cannot create
// a movie until they are.
class RenderTargets;
class MovieNode : public Node {
public:
    float GetLength() { return 0.0f; }
    void Render(RenderTargets&, float) {}
};

template <> bool TypedSlot<MovieNode>::AcceptsNode(const std::shared_ptr<Node>& node);
