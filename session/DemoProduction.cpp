/*
 * Prepares a demo document for playing: every reached node is updated in collection order, then
 * the movie, tempo and length come from ReadDemoTiming and are copied into the production.
 */
#include "session/DemoProduction.h"

#include "graph/Document.h"
#include "session/StartUp.h"
#include "system/Log.h"
#include "timeline/MovieNode.h"

#include <utility>

void DemoProduction::Release() {
    movie.reset();
    nodes.clear();
    document.reset();
}

void UpdateReachedNodes(const std::shared_ptr<Document>& document, std::vector<std::shared_ptr<Node>>& nodes,
                        const std::function<bool()>& stop) {
    nodes.clear();
    CollectNodes(document, nodes);
    for (const std::shared_ptr<Node>& node : nodes) {
        // The stop check comes before each update, so a stop that is already true updates nothing,
        // and an empty function never stops.
        if (stop && stop()) {
            break;
        }
        node->Update();
    }
}

bool PrepareDemoProduction(std::shared_ptr<Document> document, const char* consequence,
                           DemoProduction& production) {
    if (!document) {
        return false;
    }
    production.document = std::move(document);
    // No stop function is passed, so every node is updated even when the timing then fails; a
    // failed production still holds the document and its nodes.
    UpdateReachedNodes(production.document, production.nodes);

    std::optional<DemoTiming> timing = ReadDemoTiming(*production.document, consequence);
    if (!timing) {
        return false;
    }
    production.movie = timing->movie;
    production.beatsPerSecond = timing->beatsPerSecond;
    production.playLength = timing->playLength;
    const float bpm = timing->bpm;
    LOG_INFO("demo.lumo is loaded: %g BPM, %g beats", static_cast<double>(bpm),
             static_cast<double>(production.playLength));
    return true;
}
