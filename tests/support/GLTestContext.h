#pragma once

// Makes one hidden window with a current GL context for the whole test
// process, the first time it is called. Returns false (and the test should
// fail) when no context can be had, for example without a display.
bool EnsureGLContext();

// Whether EnsureGLContext has made the context (never makes it).
bool HasGLContext();

// Puts the context's bindings the engine's device does not track back to what
// a new context has: framebuffer 0, no program, no pixel buffers, the
// window's viewport; and clears pending GL errors. Needs the context.
void ResetGLContextState();

// Use at the start of a GL test.
#define REQUIRE_GL() ASSERT_TRUE(EnsureGLContext()) << "no OpenGL context: run the tests under xvfb-run"
