#pragma once

#include "graph/Node.h"
#include "graph/TypedSlot.h"

// The document's timeline: eight tracks of clips rendered by beat time.
// The tracks, clips and rendering are not built yet; documents cannot create
// a movie until they are.
class MovieNode : public Node {};

template <> bool TypedSlot<MovieNode>::AcceptsNode(const std::shared_ptr<Node>& node);
