#pragma once

#include "graph/Graph.h"
#include "graph/PropertiesNode.h"
#include "graph/RegisteredClassSlot.h"
#include "graph/TypedSlot.h"

// The root of a loaded document.
class Document : public Node {
public:
    Document() = default;

    TypedSlot<Graph> graphs{this, "graphs", {.multi = true}};
    // The timeline lives on a higher floor than the graph core: the movie
    // slot knows its class by the registered name.
    RegisteredClassSlot movie{this, "movie", "Movie"};
    TypedSlot<PropertiesNode> properties{this, "properties"};
};
