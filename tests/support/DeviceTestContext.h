#pragma once

#include "support/GLTestContext.h"

// Makes the GL context (see GLTestContext.h) and the process-wide engine
// objects, the first time it is called; they are shut down at exit, before
// the context goes. Returns false without a context.
bool EnsureDevice();

// Use at the start of a test that draws or creates GPU objects.
#define REQUIRE_DEVICE() ASSERT_TRUE(EnsureDevice()) << "no OpenGL context: run the tests under xvfb-run"
