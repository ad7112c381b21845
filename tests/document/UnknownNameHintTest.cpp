// The loader's messages for a class or slot name that matches none: the
// message as it always was, then the nearest registered name when one is close.

#include "document/DocumentLimits.h"
#include "document/LoadDocument.h"
#include "support/LogCapture.h"
#include "support/LogText.h"

#include <gtest/gtest.h>

namespace {

// The text after the prefix of the one Error line that holds what; empty
// when there is not exactly one.
std::string OnlyErrorWith(const LogCapture& capture, const std::string& what) {
    std::string found;
    int count = 0;
    for (const LogCapture::Line& line : capture.Lines()) {
        if (line.level == LogLevel::Error && line.text.find(what) != std::string::npos) {
            found = line.text.substr(line.text.find("]: ") + 3);
            ++count;
        }
    }
    return count == 1 ? found : std::string();
}

} // namespace

TEST(UnknownNameHint, AnUnknownClassNamesTheNearestClass) {
    struct Case {
        const char* className;
        const char* expected;
    };
    const Case cases[] = {
        {"Camra", "Node 3 (\"Camra\"): no node class has this name; it is skipped; did you mean \"Camera\"?"},
        {"float spline", "Node 3 (\"float spline\"): no node class has this name; it is skipped; did you "
                         "mean \"Float Spline\"?"},
        {"Ghost", "Node 3 (\"Ghost\"): no node class has this name; it is skipped; did you mean \"ghost\"?"},
        {"TextureFile", "Node 3 (\"TextureFile\"): no node class has this name; it is skipped; did you mean "
                        "\"Texture file\"?"},
        {"Spaceship", "Node 3 (\"Spaceship\"): no node class has this name; it is skipped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        LogCapture capture;
        LoadDocument(std::string(R"({"nodes": [{"node": ")") + c.className + R"(", "id": 3}]})");
        EXPECT_EQ(OnlyErrorWith(capture, "no node class"), c.expected) << AllLogText(capture);
    }
}

TEST(UnknownNameHint, AnUnknownSlotNamesTheNearestSlotOfThatNode) {
    struct Case {
        const char* node; // the node object with id 12
        const char* expected;
    };
    const Case cases[] = {
        {R"({"node": "Clip", "id": 12, "slots": {"Clip length": {"default": 4}}})",
         "No such slot: Clip length (Node 12 (\"Clip\")); did you mean \"Clip Length\"?"},
        {R"({"node": "Clip", "id": 12, "slots": {"Strat time": {"default": 4}}})",
         "No such slot: Strat time (Node 12 (\"Clip\")); did you mean \"Start time\"?"},
        {R"({"node": "Clip", "id": 12, "slots": {"Colour": {"default": 4}}})",
         "No such slot: Colour (Node 12 (\"Clip\"))"},
        // A ghost's slots are its "Original" and what its original exposes.
        {R"({"node": "ghost", "id": 12, "slots": {"Original": {"connect": 11}, "move": {"default": 1}}})",
         "No such slot: move (Node 12 (\"ghost\")); did you mean \"Move\"?"},
        {R"({"node": "ghost", "id": 12, "slots": {"Original": {"connect": 11}, "Rotate": {"default": 1}}})",
         "No such slot: Rotate (Node 12 (\"ghost\"))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        LogCapture capture;
        LoadDocument(std::string(R"({"nodes": [
            {"node": "Drawable", "id": 11, "slots": {"Move": {"ghost": true}}}, )") +
                     c.node + "]}");
        EXPECT_EQ(OnlyErrorWith(capture, "No such slot"), c.expected) << AllLogText(capture);
    }
}

// Finding the nearest name costs a comparison with every candidate: only the
// first MaxNameHints unknown names of a document get a hint.
TEST(UnknownNameHint, HintsStopAtTheLimitAndTheMessagesGoOn) {
    std::string slots;
    for (int i = 0; i <= DocumentLimits::MaxNameHints; ++i) {
        slots += std::string(i ? ", " : "") + R"("Clip length": {"default": 4})";
    }
    LogCapture capture;
    LoadDocument(R"({"nodes": [{"node": "Clip", "id": 12, "slots": {)" + slots + "}}]}");
    EXPECT_EQ(capture.Count("No such slot: Clip length (Node 12 (\"Clip\")); did you mean \"Clip Length\"?"),
              static_cast<size_t>(DocumentLimits::MaxNameHints));
    EXPECT_EQ(capture.Count("No such slot: Clip length (Node 12 (\"Clip\"))"),
              static_cast<size_t>(DocumentLimits::MaxNameHints) + 1);
    EXPECT_TRUE(capture.Lines().back().text.ends_with("Loading done.")) << capture.Lines().back().text;
}
