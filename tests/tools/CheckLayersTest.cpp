// tools/check-layers.sh on small trees of its own: which files may speak to
// the operating system, and that a fault names the file and the header.
#include "support/ChildProcess.h"
#include "support/SystemFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Each test gets a fresh temporary tree holding a copy of the script and four empty program
// folders, and the script runs from that tree, so the files a case writes are the only sources
// beside it.
class CheckLayers : public ::testing::Test {
protected:
    void SetUp() override {
        root = MakeTemporaryFolder("lumo-layers-");
        // An empty path means no folder was made, so the test stops before anything is written
        // relative to it.
        ASSERT_FALSE(root.empty());
        fs::create_directories(root / "tools");
        fs::copy_file(fs::path(LUMO_SOURCE_DIR) / "tools" / "check-layers.sh", root / "tools" / "check-layers.sh");
        // Two cases write into programs/check and programs/render, which must exist under these
        // names.
        for (const char* program : {"player", "render", "check", "profile"}) {
            fs::create_directories(root / "programs" / program);
        }
    }
    void TearDown() override {
        std::error_code ignored;
        // The error_code overload keeps a failed cleanup from throwing out of TearDown.
        fs::remove_all(root, ignored);
    }
    void Write(const std::string& relative, const std::string& text) {
        fs::create_directories((root / relative).parent_path());
        // Binary mode keeps each "\n" as written, so the line numbers in the expected faults match
        // the case text.
        std::ofstream(root / relative, std::ios::binary) << text;
    }
    // The 60-second limit turns a hung script into a failed case; result.finished says whether it
    // ended.
    ChildProcessResult Check() {
        ChildProcessOptions options;
        options.program = "/bin/bash";
        options.arguments = {"tools/check-layers.sh"};
        options.folder = root.string();
        options.outputPath = (root / "out.txt").string();
        options.errorPath = (root / "err.txt").string();
        options.limitSeconds = 60;
        return RunChildProcess(options);
    }
    fs::path root;
};

} // namespace

// Allowed files stay in the tree and faulting ones are removed after their case, so each run scans
// every earlier allowed file plus the new one.
TEST_F(CheckLayers, OnlyThePlatformLayerAndTheListedSystemFilesSpeakToTheSystem) {
    struct Case {
        const char* file;
        const char* text;
        const char* fault; // empty: allowed
    };
    const Case cases[] = {
        {"platform/PlatformFiles.cpp", "#include <windows.h>\n#ifdef _WIN32\n#endif\n", ""},
        {"system/File.cpp", "#ifdef _WIN32\n#include <windows.h>\n#else\n#include <unistd.h>\n#endif\n", ""},
        {"tests/support/Pipes.cpp", "#include <sys/stat.h>\n", ""},
        {"programs/check/Report.cpp", "#include <csignal>\n// not for _WIN32\n", ""},
        {"system/Log.cpp", "#include <unistd.h>\n",
         "system fault: system/Log.cpp:1 includes the operating system's header <unistd.h>"},
        {"render/Pass.cpp", "#include <string>\n#  include <Windows.h>\n",
         "system fault: render/Pass.cpp:2 includes the operating system's header <Windows.h>"},
        {"capture/Film.cpp", "#include <sys/wait.h>\n",
         "system fault: capture/Film.cpp:1 includes the operating system's header <sys/wait.h>"},
        {"programs/render/Log.cpp", "#include <fcntl.h>\n",
         "system fault: programs/render/Log.cpp:1 includes the operating system's header <fcntl.h>"},
        {"tests/system/FileTest.cpp", "#include <signal.h>\n",
         "system fault: tests/system/FileTest.cpp:1 includes the operating system's header <signal.h>"},
        {"gfx/Device.cpp", "#if defined(_WIN32)\n#endif\n",
         "system fault: gfx/Device.cpp:1 tests which operating system it is built for"},
        {"timeline/Clock.h", "#pragma once\n#ifndef __linux__\n#endif\n",
         "system fault: timeline/Clock.h:2 tests which operating system it is built for"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Write(c.file, c.text);
        const ChildProcessResult result = Check();
        ASSERT_TRUE(result.finished);
        // An empty fault string marks an allowed file.
        if (*c.fault == 0) {
            EXPECT_EQ(result.exitCode, 0) << result.output;
            EXPECT_NE(result.output.find("Include order holds"), std::string::npos) << result.output;
        } else {
            EXPECT_EQ(result.exitCode, 1) << result.output;
            EXPECT_NE(result.output.find(c.fault), std::string::npos) << result.output;
            // One fault line: the file is named once, where it is.
            EXPECT_EQ(result.output.find("system fault", result.output.find(c.fault) + 1), std::string::npos)
                << result.output;
            // Removing the faulting file keeps its fault out of the later cases' output.
            fs::remove(root / c.file);
        }
    }
}
