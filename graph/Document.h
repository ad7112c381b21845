#pragma once

#include "graph/Graph.h"
#include "graph/PropertiesNode.h"
#include "graph/RegisteredClassSlot.h"
#include "graph/TypedSlot.h"

// The root of a loaded document.
class Document : public Node {
public:
    Document() = default;

    TypedSlot<Graph> graphs{
        this, "graphs", {.multi = true, .meaning = "the \"Graph\" nodes that keep the document's nodes"}};
    // The timeline lives on a higher floor than the graph core: the movie
    // slot knows its class by the registered name.
    RegisteredClassSlot movie{
        this, "movie", "Movie", {.meaning = "the timeline; `demo.lumo` without one is refused"}};
    TypedSlot<PropertiesNode> properties{
        this, "properties", {.meaning = "the tempo; `demo.lumo` without one is refused"}};
};
