#pragma once

#include "graph/Graph.h"
#include "graph/PropertiesNode.h"
#include "graph/TypedSlot.h"

// The timeline lives on a higher floor than the graph core; the movie slot
// only needs to know which nodes it accepts, which the movie's own file
// answers (the specialisation below is defined there).
class MovieNode;
template <> bool TypedSlot<MovieNode>::AcceptsNode(const std::shared_ptr<Node>& node);

// The root of a loaded document.
class Document : public Node {
public:
    Document() = default;

    TypedSlot<Graph> graphs{this, "graphs", true};
    TypedSlot<MovieNode> movie{this, "movie", false};
    TypedSlot<PropertiesNode> properties{this, "properties", false};
};
