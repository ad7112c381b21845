// The session's steps that need no GL context.

#include "session/EngineSession.h"
#include "shaders/ShaderLibrary.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

// lumo-check --classes reads the engine's stubs through a session: the
// library it makes for them goes with the session, and one that exists
// already (a test's, or the engine's) is left as it is, without the folder's
// stubs.
TEST(EngineSession, StubsWithoutAContextLiveAsLongAsTheSession) {
    std::unique_ptr<ShaderLibrary> previous = std::move(TheShaderLibrary);
    {
        EngineSession session;
        session.LoadStubsWithoutContext(LUMO_SOURCE_DIR);
        ASSERT_TRUE(TheShaderLibrary);
        EXPECT_TRUE(TheShaderLibrary->Contains("postprocess/depth-of-field"));
    }
    EXPECT_FALSE(TheShaderLibrary);

    TheShaderLibrary = std::make_unique<ShaderLibrary>();
    const ShaderLibrary* existing = TheShaderLibrary.get();
    {
        EngineSession session;
        session.LoadStubsWithoutContext(LUMO_SOURCE_DIR);
        EXPECT_EQ(TheShaderLibrary.get(), existing);
        EXPECT_TRUE(TheShaderLibrary->GetStubs().empty());
    }
    EXPECT_EQ(TheShaderLibrary.get(), existing);
    TheShaderLibrary = std::move(previous);
}
