/*
 * Tests ObjectGlobals, which keeps a drawable's own gWorld, gView, gTransformation and
 * gSkylightTransformation and refers to a shared GlobalShaderParameters for every other global.
 * GlobalUniformData on it returns the address of its own matrix for those four and the shared
 * record's field for the rest. Change makes one private copy of the record on its first call, and
 * reads then go to that copy. Reset points it at another record and drops the copy.
 */
#include "gfx/ObjectGlobals.h"

#include <gtest/gtest.h>

// A drawable's four matrices are read from its own part; every other global
// from the record it shares, until a change makes that record its own copy.
TEST(ObjectGlobals, OwnMatricesOverTheSharedRecord) {
    GlobalShaderParameters shared;
    shared.gTime = 2.0f;
    shared.gWorld = Matrix::Translation(Vec3(9.0f, 9.0f, 9.0f));
    shared.gCamera = Matrix::Translation(Vec3(0.0f, 0.0f, -5.0f));
    // The shared record's gWorld is a different translation, so the test can tell which world
    // matrix is read.
    ObjectGlobals globals(shared, Matrix::Translation(Vec3(1.0f, 0.0f, 0.0f)));
    globals.gView = Matrix::Scale(Vec3(2.0f, 2.0f, 2.0f));
    globals.gTransformation = Matrix::Scale(Vec3(3.0f, 3.0f, 3.0f));
    globals.gSkylightTransformation = Matrix::Scale(Vec3(4.0f, 4.0f, 4.0f));

    const struct {
        GlobalUniform uniform;
        const void* expected;
    } cases[] = {
        {GlobalUniform::gWorld, &globals.gWorld},
        {GlobalUniform::gView, &globals.gView},
        {GlobalUniform::gTransformation, &globals.gTransformation},
        {GlobalUniform::gSkylightTransformation, &globals.gSkylightTransformation},
        {GlobalUniform::gTime, &shared.gTime},
        {GlobalUniform::gCamera, &shared.gCamera},
        {GlobalUniform::gFluidDissipation, &shared.gFluidDissipation},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(GlobalUniformNames[static_cast<int>(c.uniform)].name);
        // The four matrices point into the object, and the other globals point into the shared
        // record.
        EXPECT_EQ(GlobalUniformData(globals, static_cast<int>(c.uniform)), c.expected);
    }
    EXPECT_EQ(GlobalUniformData(globals, -1), nullptr);
    EXPECT_EQ(GlobalUniformData(globals, GlobalUniformCount), nullptr);

    EXPECT_EQ(&globals.Shared(), &shared);
    // The first Change copies the shared record; Shared then returns that copy.
    GlobalShaderParameters& copy = globals.Change();
    EXPECT_NE(&copy, &shared);
    EXPECT_EQ(&globals.Change(), &copy) << "one copy per object";
    EXPECT_EQ(&globals.Shared(), &copy);
    copy.gTime = 7.0f;
    EXPECT_EQ(shared.gTime, 2.0f) << "the shared record is never written";
    // After Change, gTime is read from the copy, so the value written there is the one seen.
    EXPECT_EQ(*static_cast<const float*>(GlobalUniformData(globals, static_cast<int>(GlobalUniform::gTime))),
              7.0f);
    // The object's own matrices are still read from the object after the copy.
    EXPECT_EQ(GlobalUniformData(globals, static_cast<int>(GlobalUniform::gWorld)), &globals.gWorld);

    // Starting over for the next drawable drops the copy.
    GlobalShaderParameters other;
    globals.Reset(other, Matrix::Translation(Vec3(0.0f, 3.0f, 0.0f)));
    EXPECT_EQ(&globals.Shared(), &other);
    // The new world matrix is in place: this translation puts its y offset in m[7].
    EXPECT_EQ(globals.gWorld.m[7], 3.0f);
    // The copy was dropped, so Change copies again rather than returning the new record.
    EXPECT_NE(&globals.Change(), &other);
}
