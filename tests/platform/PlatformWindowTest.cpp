#include "support/GLTestContext.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <iostream>

// The window layer asks for no particular version or profile; Mesa then gives
// its newest compatibility context, which must offer 4.5.
TEST(PlatformWindow, ContextOffersOpenGL45) {
    REQUIRE_GL();
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    ASSERT_NE(version, nullptr);
    std::cout << "GL_VERSION: " << version << "\nGL_RENDERER: " << (renderer ? renderer : "?") << "\n";
    RecordProperty("GL_VERSION", version);

    GLint major = 0;
    GLint minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    EXPECT_GE(major * 10 + minor, 45) << version;
    EXPECT_TRUE(GLEW_VERSION_4_5);
    EXPECT_TRUE(GLEW_ARB_direct_state_access);
}
