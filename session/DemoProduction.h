#pragma once

#include <functional>
#include <memory>
#include <vector>

class Document;
class MovieNode;
class Node;

// A loaded demo document and what the player plays of it.
struct DemoProduction {
    std::shared_ptr<Document> document;
    // Every node the document reaches, inputs first, updated once.
    std::vector<std::shared_ptr<Node>> nodes;
    std::shared_ptr<MovieNode> movie;
    float playLength = 0.0f;     // beats; from the movie
    float beatsPerSecond = 0.0f; // the tempo / 60

    // Drops the movie, the nodes and the document, in that order; while the
    // GL context is current, so their GPU objects are freed through it.
    void Release();
};

// Every node document reaches, inputs first, into nodes (cleared first), each
// brought up to date: each pass builds its source and compiles its program,
// each texture reads its file. The player and lumo-check load documents this
// one way. Stops between two updates once stop returns true.
void UpdateReachedNodes(const std::shared_ptr<Document>& document, std::vector<std::shared_ptr<Node>>& nodes,
                        const std::function<bool()>& stop = {});

// Brings every node of a loaded demo.lumo up to date (which builds and
// compiles its passes) and reads the movie, the tempo and the length. False,
// after one Error per fault ending with consequence ("the demo cannot
// play"), when the player cannot play it: no movie or properties node, a
// tempo not above 0, a length without an end or over 24 hours of film. A
// null document fails quietly (whoever loaded it has said why).
bool PrepareDemoProduction(std::shared_ptr<Document> document, const char* consequence,
                           DemoProduction& production);
