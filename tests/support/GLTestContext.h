#pragma once

// Makes one hidden window with a current GL context for the whole test
// process, the first time it is called. Returns false (and the test should
// fail) when no context can be had, for example without a display.
bool EnsureGLContext();

// Use at the start of a GL test.
#define REQUIRE_GL() ASSERT_TRUE(EnsureGLContext()) << "no OpenGL context: run the tests under xvfb-run"
