#include "gfx/GLCallTimer.h"

#include "gfx/Buffer.h"
#include "support/DeviceTestContext.h"

#include <gtest/gtest.h>

// Wrapped entry points count each call once, however often Install is
// called; unwrapped, nothing is counted and GL still works.
TEST(GLCallTimer, CountsCallsOnlyWhileInstalled) {
    REQUIRE_DEVICE();
    const int data[4] = {1, 2, 3, 4};
    Buffer buffer(16);
    GLCallTimer::Install();
    GLCallTimer::Install();
    EXPECT_TRUE(GLCallTimer::IsInstalled());
    const uint64_t calls = GLCallTimer::Calls();
    const uint64_t nanoseconds = GLCallTimer::Nanoseconds();
    buffer.SetData(data, sizeof data); // one glNamedBufferSubData
    EXPECT_EQ(GLCallTimer::Calls(), calls + 1);
    EXPECT_GE(GLCallTimer::Nanoseconds(), nanoseconds);

    GLCallTimer::Uninstall();
    EXPECT_FALSE(GLCallTimer::IsInstalled());
    buffer.SetData(data, sizeof data);
    EXPECT_EQ(GLCallTimer::Calls(), calls + 1);
}
