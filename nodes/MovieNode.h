#pragma once

#include "graph/Node.h"

// The document's timeline: eight tracks of clips rendered by beat time.
// The tracks, clips and rendering are not built yet; documents cannot create
// a movie until they are.
class MovieNode : public Node {};
