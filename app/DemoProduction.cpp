/*
 * Checks that a loaded document can be played and fills a DemoProduction from it. Every collected
 * node is updated, then the movie and properties nodes are looked up, and the tempo and the
 * movie's length are tested. On any failure it logs with the caller's consequence text and returns
 * false; production may then already hold the document and its nodes.
 */
#include "app/DemoProduction.h"

#include "app/FrameLoop.h"
#include "graph/Document.h"
#include "graph/PropertiesNode.h"
#include "system/Log.h"
#include "timeline/MovieNode.h"

#include <cmath>
#include <utility>

bool PrepareDemoProduction(std::shared_ptr<Document> document, const char* consequence,
                           DemoProduction& production) {
    if (!document) {
        return false;
    }
    production.document = std::move(document);
    production.nodes.clear();
    CollectNodes(production.document, production.nodes);
    for (const std::shared_ptr<Node>& node : production.nodes) {
        node->Update();
    }

    production.movie = std::dynamic_pointer_cast<MovieNode>(production.document->movie.GetNode());
    auto properties = std::dynamic_pointer_cast<PropertiesNode>(production.document->properties.GetNode());
    bool playable = true;
    // Both lookups are checked before returning, so a document missing both nodes logs both
    // errors.
    if (!production.movie) {
        LOG_ERROR("demo.lumo has no \"movie\" node: %s", consequence);
        playable = false;
    }
    if (!properties) {
        LOG_ERROR("demo.lumo has no \"properties\" node: %s", consequence);
        playable = false;
    }
    if (!playable) {
        return false;
    }
    float bpm = properties->bpm.GetValue();
    // Time would stand still or run backwards, and a video capture would
    // write frames forever.
    if (!(bpm > 0.0f) || !std::isfinite(bpm)) {
        LOG_ERROR("demo.lumo has a tempo of %g BPM: %s at a tempo that is not above 0",
                  static_cast<double>(bpm), consequence);
        return false;
    }
    // For example, 120 BPM gives 2 beats per second.
    production.beatsPerSecond = BeatsPerSecond(bpm);
    production.playLength = production.movie->GetLength();
    if (!std::isfinite(production.playLength)) {
        LOG_ERROR("demo.lumo's movie is %g beats long: %s a movie without an end",
                  static_cast<double>(production.playLength), consequence);
        return false;
    }
    LOG_INFO("demo.lumo is loaded: %g BPM, %g beats", static_cast<double>(bpm),
             static_cast<double>(production.playLength));
    return true;
}
