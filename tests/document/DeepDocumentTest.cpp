// A document chaining many thousands of graphs goes through what the player
// does with it (load, collect, update, release) on the test's ordinary stack.

#include "document/LoadDocument.h"
#include "graph/Document.h"
#include "graph/Graph.h"
#include "graph/GraphLimits.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int Depth = 60000;

// Graph i holds graph i - 1; the document holds the last one.
std::string ChainDocument() {
    std::ostringstream text;
    text << "{\"nodes\": [{\"node\": \"Properties\", \"id\": 0}, {\"node\": \"Graph\", \"id\": 1}";
    for (int i = 2; i <= Depth; ++i) {
        text << ",\n{\"node\": \"Graph\", \"id\": " << i << ", \"slots\": {\"nodes\": {\"connect\": ["
             << i - 1 << "]}}}";
    }
    text << ",\n{\"node\": \"Document\", \"id\": -1, \"slots\": {\"graphs\": {\"connect\": [" << Depth
         << "]}, \"properties\": {\"connect\": 0}}}]}";
    return text.str();
}

} // namespace

TEST(DeepDocument, LoadsWalksAndReleasesAChainOfGraphs) {
    std::shared_ptr<Document> document = LoadDocument(ChainDocument());
    ASSERT_NE(document, nullptr);

    std::vector<std::shared_ptr<Node>> nodes;
    CollectNodes(document, nodes);
    // Every graph, bottom first, then the properties and the document.
    ASSERT_EQ(nodes.size(), static_cast<size_t>(Depth) + 2);
    EXPECT_EQ(nodes.back(), document);
    EXPECT_EQ(nodes[nodes.size() - 2], document->properties.GetNode());
    EXPECT_EQ(nodes[static_cast<size_t>(Depth) - 1], document->graphs.GetConnections().front());
    std::weak_ptr<Node> bottom = nodes.front();
    EXPECT_TRUE(bottom.lock()->GetInputs().front()->GetConnections().empty());

    // The document has no movie, so it is incomplete and never operates; the
    // top graph's own update walks the whole chain below it.
    document->graphs.GetConnections().front()->Update();
    for (size_t i = 0; i < static_cast<size_t>(Depth); ++i) {
        ASSERT_TRUE(nodes[i]->IsEvaluated()) << "graph " << i + 1;
    }
    EXPECT_FALSE(document->IsComplete());

    nodes.clear();
    document.reset();
    EXPECT_TRUE(bottom.expired());
}

// A chain of ghosts, each the "Original" of the one listed before it, so that
// every connection the loader makes lengthens the chain below the ghosts
// already connected. Each ghost over the nesting limit is reported once, when
// it goes over, and then stays quiet; those within it still stand for the
// copy at the bottom.
TEST(DeepDocument, GhostsNestedTooDeepAreReportedOnceEach) {
    constexpr int Ghosts = 100;
    const int limit = GraphLimits::MaxGhostNesting;
    std::ostringstream text;
    text << "{\"nodes\": [";
    for (int i = Ghosts; i >= 1; --i) {
        text << "{\"node\": \"ghost\", \"id\": " << i << ", \"name\": \"g" << i
             << "\", \"slots\": {\"Original\": {\"connect\": " << i - 1 << "}}},\n";
    }
    text << "{\"node\": \"MAdd\", \"id\": 0, \"slots\": {\"A\": {\"ghost\": true}}},\n"
         << "{\"node\": \"Graph\", \"id\": 1000, \"slots\": {\"nodes\": {\"connect\": [" << limit << ", "
         << limit + 1 << ", " << Ghosts << "]}}},\n"
         << "{\"node\": \"Document\", \"id\": 1001, \"slots\": {\"graphs\": {\"connect\": [1000]}}}]}";
    LogCapture capture;
    std::shared_ptr<Document> document = LoadDocument(text.str());
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(capture.Count("ghosts deep"), static_cast<size_t>(Ghosts - limit));
    EXPECT_EQ(capture.Count("Ghost \"g" + std::to_string(limit + 1) + "\" is nested more than"), 1u);
    EXPECT_EQ(capture.Count("Ghost \"g" + std::to_string(limit) + "\" is nested"), 0u);

    auto* graph = dynamic_cast<Graph*>(document->graphs.GetConnections().front().get());
    ASSERT_NE(graph, nullptr);
    const auto& kept = graph->nodes.GetConnections();
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_NE(kept[0]->Resolve(), nullptr);
    EXPECT_EQ(kept[1]->Resolve(), nullptr);
    EXPECT_EQ(kept[2]->Resolve(), nullptr);
}
