#include "system/NearestName.h"

#include <gtest/gtest.h>

TEST(NearestName, SuggestsOnlyANameThatIsClose) {
    const std::vector<std::string> slots = {"scene",
                                            "Start time",
                                            "Clip Length",
                                            "Track",
                                            "Fake start time",
                                            "Clear color buffer",
                                            "After postprocess",
                                            "X",
                                            "Y"};
    struct Case {
        const char* typed;
        const char* expected; // empty: no suggestion
    };
    const Case cases[] = {
        {"Clip length", "Clip Length"},  // letter case only
        {"CLIP LENGTH", "Clip Length"},  // letter case only, however much of it
        {"Clip Lenght", "Clip Length"},  // two letters swapped: one edit
        {"Clip Lengths", "Clip Length"}, // one letter too many
        {"ClipLength", "Clip Length"},   // one letter missing
        {"Start tme", "Start time"},     // one letter missing, short name
        {"Clear colour buffer", "Clear color buffer"},
        {"Scene", "scene"}, // a capital letter at the start
        {"Trak", "Track"},  // four letters allow one edit
        {"Trk", ""},        // three letters allow one edit; this is two
        {"Length", ""},     // a part of a name is not close
        {"Colour", ""},
        {"x", "X"}, // one letter: only its other case
        {"Z", ""},  // one letter away from "X" and "Y", still no match
        {"", ""},
        {"After post process", "After postprocess"},
        {"Befor postprocess", ""}, // four edits; no name allows more than three
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        std::optional<std::string> nearest = NearestName(c.typed, slots);
        EXPECT_EQ(nearest.value_or(""), c.expected);
        EXPECT_EQ(DidYouMean(c.typed, slots),
                  *c.expected ? std::string("; did you mean \"") + c.expected + "\"?" : std::string());
    }
}

TEST(NearestName, PrefersTheNearestThenTheEarlierCandidate) {
    EXPECT_EQ(NearestName("Cube", {"Tube", "Cube "}).value_or(""), "Tube");
    EXPECT_EQ(NearestName("Cubes", {"Tube", "Cube"}).value_or(""), "Cube");
    EXPECT_EQ(NearestName("MADD", {"Madd", "MAdd"}).value_or(""), "Madd");
    // An exact match is no suggestion (the caller looked that name up already).
    EXPECT_FALSE(NearestName("Cube", {"Cube"}));
    // A very long name is not compared at all.
    EXPECT_FALSE(NearestName(std::string(200, 'a'), {std::string(199, 'a')}));
}
