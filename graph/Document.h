#pragma once

#include "graph/Graph.h"
#include "graph/PropertiesNode.h"
#include "graph/TypedSlot.h"
#include "nodes/MovieNode.h"

// The root of a loaded document.
class Document : public Node {
public:
    Document() = default;

    TypedSlot<Graph> graphs{this, "graphs", true};
    TypedSlot<MovieNode> movie{this, "movie", false};
    TypedSlot<PropertiesNode> properties{this, "properties", false};
};
