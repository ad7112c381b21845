// What makes the player refuse to start, decided by the start-up steps it
// shares with lumo-check (player/StartUp.h, player/DemoProduction.h), in-process.
// PlayerSmoke.StopsCleanlyOnUnusableDocuments runs the player itself once
// per step at which a start can stop, for the clean exit and its code.

#include "session/StartUp.h"
#include "document/LoadDocument.h"
#include "graph/Document.h"
#include "render/EngineProgramSet.h"
#include "session/DemoProduction.h"
#include "support/LogCapture.h"
#include "support/LogText.h"
#include "timeline/MovieNode.h"

#include "render/RenderFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A demo.lumo of a properties node with the tempo and a movie of one clip of
// the length, in beats.
std::string Demo(const std::string& bpm, const std::string& length = "4") {
    return R"({"nodes": [{"node": "Properties", "id": 2, "slots": {"BPM": {"default": )" + bpm +
           R"(}}}, {"node": "Movie", "id": 3, "slots": {"clips": {"connect": [4]}}},
        {"node": "Clip", "id": 4, "slots": {"Clip Length": {"default": )" +
           length + R"(}}},
        {"node": "Document", "id": 1, "slots": {"properties": {"connect": 2}, "movie": {"connect": 3}}}]})";
}

} // namespace

// Each fault of a loaded demo.lumo is one Error ending with the consequence,
// and the production is not prepared; a playable one is.
TEST(StartUp, ADemoThePlayerCannotPlayIsRefused) {
    struct Case {
        const char* what;
        std::string demo;
        std::vector<std::string> errors; // empty: playable
    };
    const Case cases[] = {
        {"playable", Demo("120"), {}},
        {"no properties",
         R"({"nodes": [{"node": "Movie", "id": 2}, {"node": "Document", "id": 1, "slots": {"movie": {"connect": 2}}}]})",
         {"demo.lumo has no \"properties\" node: the demo cannot play"}},
        {"no movie",
         R"({"nodes": [{"node": "Properties", "id": 2},
             {"node": "Document", "id": 1, "slots": {"properties": {"connect": 2}}}]})",
         {"demo.lumo has no \"movie\" node: the demo cannot play"}},
        {"neither",
         R"({"nodes": [{"node": "Document", "id": 1}]})",
         {"demo.lumo has no \"movie\" node: the demo cannot play",
          "demo.lumo has no \"properties\" node: the demo cannot play"}},
        // A tempo that would freeze time or run it backwards.
        {"tempo 0",
         Demo("0"),
         {"demo.lumo has a tempo of 0 BPM: the demo cannot play at a tempo that is not above 0"}},
        {"negative tempo", Demo("-120"), {"demo.lumo has a tempo of -120 BPM"}},
        {"infinite tempo", Demo("1e39"), {"demo.lumo has a tempo of inf BPM"}},
        // A movie without an end would be captured forever.
        {"infinite length",
         Demo("120", "1e39"),
         {"demo.lumo's movie is inf beats long: the demo cannot play a movie without an end"}},
        // ... and so would one that plays for years.
        {"a length of years",
         Demo("120", "1e30"),
         {"demo.lumo's movie is 1e+30 beats long, 5e+29 seconds at 120 BPM, over the limit of 86400 seconds "
          "(24 hours): the demo cannot play"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::shared_ptr<Document> document = LoadDocument(c.demo);
        ASSERT_NE(document, nullptr);
        LogCapture capture;
        DemoProduction production;
        const bool prepared = PrepareDemoProduction(document, "the demo cannot play", production);
        EXPECT_EQ(prepared, c.errors.empty()) << AllLogText(capture);
        EXPECT_EQ(capture.Contains("is loaded:"), c.errors.empty()) << AllLogText(capture);
        size_t errors = 0;
        for (const LogCapture::Line& line : capture.Lines()) {
            errors += line.level == LogLevel::Error ? 1 : 0;
        }
        EXPECT_EQ(errors, c.errors.size()) << AllLogText(capture);
        for (const std::string& error : c.errors) {
            EXPECT_TRUE(capture.Contains(LogLevel::Error, error)) << error << "\n" << AllLogText(capture);
        }
        if (prepared) {
            EXPECT_TRUE(capture.Contains(LogLevel::Info, "demo.lumo is loaded: 120 BPM, 4 beats"));
            EXPECT_FLOAT_EQ(production.beatsPerSecond, 2.0f);
            EXPECT_FLOAT_EQ(production.playLength, 4.0f);
            EXPECT_NE(production.movie, nullptr);
        }
    }
    // A document that did not load fails quietly: the loader said why.
    LogCapture capture;
    DemoProduction production;
    EXPECT_FALSE(PrepareDemoProduction(nullptr, "the demo cannot play", production));
    EXPECT_TRUE(capture.Lines().empty());
}

TEST(StartUp, ALoadingScreenWithoutAMovieIsRefused) {
    std::shared_ptr<Document> document = LoadDocument(R"({"nodes": [{"node": "Document", "id": 1}]})");
    ASSERT_NE(document, nullptr);
    LogCapture capture;
    EXPECT_EQ(LoadingScreenMovie(*document), nullptr);
    EXPECT_EQ(capture.Count("loading.lumo has no \"movie\" node: the demo cannot start"), 1u);

    document = LoadDocument(Demo("120"));
    ASSERT_NE(document, nullptr);
    capture.Clear();
    EXPECT_NE(LoadingScreenMovie(*document), nullptr);
    EXPECT_TRUE(capture.Lines().empty());
}

// The engine's own programs are built before any document is read; a stub
// file missing from the folder is named once and the program set is refused.
class StartUpEngine : public RenderTest {
protected:
    void TearDown() override {
        TheEngineProgramSet.reset();
        RenderTest::TearDown();
    }
};

TEST_F(StartUpEngine, AMissingEngineStubIsNamedOnceAndRefused) {
    ASSERT_TRUE(CreateEngineProgramSet());
    ASSERT_TRUE(TheShaderLibrary->Contains("postprocess/depth-of-field"));

    auto library = std::make_unique<ShaderLibrary>();
    for (const auto& [key, stub] : TheShaderLibrary->GetStubs()) {
        if (key != "postprocess/depth-of-field") {
            library->Set(key, stub->GetSource());
        }
    }
    TheEngineProgramSet.reset();
    TheShaderLibrary = std::move(library);
    LogCapture capture;
    EXPECT_FALSE(CreateEngineProgramSet());
    EXPECT_EQ(capture.Count("No shader stub \"postprocess/depth-of-field\" in the library"), 1u)
        << AllLogText(capture);
    EXPECT_TRUE(capture.Contains(LogLevel::Info,
                                 "The engine's own shader stubs are incomplete: the demo cannot start"));
}
