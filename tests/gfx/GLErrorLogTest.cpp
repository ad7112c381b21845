#include "gfx/GLErrorLog.h"
#include "support/GLTestContext.h"
#include "support/LogCapture.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

// What a checked run of the player relies on: a failing GL call is named in
// the log while it happens, each distinct message once however often it
// recurs, and only errors are reported.
TEST(GLErrorLog, EachDistinctErrorIsLoggedOnce) {
    REQUIRE_GL();
    LogCapture capture;
    ASSERT_TRUE(EnableGLErrorLog());
    const size_t before = GLErrorCount();
    glEnable(0x7fff); // no such capability: GL_INVALID_ENUM
    glEnable(0x7fff);
    GLuint buffer = 0;
    glCreateBuffers(1, &buffer);
    glNamedBufferData(buffer, -1, nullptr, GL_STATIC_DRAW); // negative size: GL_INVALID_VALUE
    glDeleteBuffers(1, &buffer);
    DisableGLErrorLog();
    glEnable(0x7fff); // no longer reported
    while (glGetError() != GL_NO_ERROR) {
    }

    EXPECT_EQ(GLErrorCount() - before, 3u);
    EXPECT_EQ(capture.Count("GL error: "), 2u);
    for (const LogCapture::Line& line : capture.Lines()) {
        if (line.text.find("GL error: ") != std::string::npos) {
            EXPECT_EQ(line.level, LogLevel::Error);
        }
    }
    EXPECT_TRUE(capture.Contains("glEnable")) << "the message names the failing call";
}
