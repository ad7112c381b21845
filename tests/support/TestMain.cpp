// The suite's entry. ctest runs the suite as a few processes, each a share of
// the cases (GoogleTest's sharding, see CMakeLists.txt); within one, the
// cases share the GL context and the engine's device, and FreshStateListener
// gives each case the process-wide state a process of its own would have.

#include "support/FreshState.h"
#include "support/TestHelper.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    int helperExitCode = 0;
    if (RunHelperIfAsked(argc, argv, helperExitCode)) {
        return helperExitCode;
    }
    ::testing::InitGoogleTest(&argc, argv);
    // Appended after the printer: its OnTestEnd runs first (GoogleTest calls
    // those in reverse), while the case's result is still open.
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshStateListener);
    return RUN_ALL_TESTS();
}
