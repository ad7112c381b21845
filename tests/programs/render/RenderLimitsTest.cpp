// What the machine cannot give a run: render targets the OpenGL driver cannot
// make, and buffers a limited address space cannot hold. Each is refused at
// start-up with exit code 1 and a message naming what was missing, never as
// black frames or an abort.

#include "gfx/OpenGLAPI.h"
#include "render/ImageDecoder.h"

#include "support/ChildProcess.h"
#include "support/DeviceTestContext.h"
#include "support/RampProduction.h"
#include "support/SystemFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// Named, so that in a unity batch the fixture never meets the engine's
// RenderLimits namespace at the same scope.
namespace render_limits_test {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool UnderAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool UnderAddressSanitizer = true;
#else
constexpr bool UnderAddressSanitizer = false;
#endif
#else
constexpr bool UnderAddressSanitizer = false;
#endif

constexpr const char* LimitsLoading =
    R"({"nodes": [{"node": "Properties", "id": 2}, {"node": "Movie", "id": 3},
    {"node": "Document", "id": 1, "slots": {"properties": {"connect": 2}, "movie": {"connect": 3}}}]})";

class RenderLimits : public ::testing::Test {
protected:
    void SetUp() override {
        folder = MakeTemporaryFolder("lumo-render-limits-");
        ASSERT_FALSE(folder.empty());
        fs::copy(fs::path(LUMO_SOURCE_DIR) / "engine", folder / "engine", fs::copy_options::recursive);
        // Two frames: 0.2 beats at 600 BPM and 60 fps, a sixth of a beat apart.
        std::ofstream(folder / "demo.lumo") << RampProduction("600", "1.0", "0.2");
        std::ofstream(folder / "loading.lumo") << LimitsLoading;
        fs::create_directory(folder / "out");
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // program with arguments in the production's folder; wrapper, when given,
    // runs first and execs the program ("sh -c '…; exec \"$0\" \"$@\"'").
    ChildProcessResult Run(const std::string& program, const std::vector<std::string>& arguments,
                           const std::vector<std::string>& wrapper = {}) const {
        ChildProcessOptions options;
        options.program = wrapper.empty() ? program : wrapper[0];
        if (!wrapper.empty()) {
            options.arguments.assign(wrapper.begin() + 1, wrapper.end());
            options.arguments.push_back(program);
        }
        options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
        options.folder = folder.string();
        options.outputPath = (folder / "stdout.txt").string();
        options.errorPath = (folder / "stderr.txt").string();
        options.environment = {"SDL_AUDIODRIVER=dummy"};
        options.limitSeconds = 240;
        return RunChildProcess(options);
    }

    size_t FramesWritten() const {
        size_t count = 0;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder / "out")) {
            count += entry.path().filename().string().starts_with("frame-") ? 1 : 0;
        }
        return count;
    }

    fs::path folder;
};

std::string ReadLimitsFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The driver's limits as this process's context reports them, in the words
// the refusals use.
std::string TextureLimitText() {
    const int side = TheDevice->Limits().maxTextureSize;
    return "textures up to " + std::to_string(side) + " x " + std::to_string(side) + " pixels";
}

} // namespace

// A size within lumo-render's own limits that the driver cannot make (the
// issue's 4096 x 4096 supersampled 4 times: 16384 x 16384 targets, more
// memory than llvmpipe gives one texture), a size one pixel over the
// driver's texture limit, and a small size: the first two are refused
// before any frame with the driver's limits named, the last renders.
TEST_F(RenderLimits, TargetsTheDriverCannotMakeAreRefusedBeforeAnyFrame) {
    REQUIRE_DEVICE();
    const DeviceLimits& limits = TheDevice->Limits();
    ASSERT_GT(limits.maxTextureSize, 0);
    ASSERT_GT(limits.MaxTargetSamples(), 0);
    const int over = limits.MaxTargetWidth() + 1;
    struct Case {
        std::vector<std::string> size;
        int exitCode;
        std::string message;
    };
    std::vector<Case> cases = {
        {{"--size", "4096x4096", "--supersample", "4"},
         1,
         "could not make render targets of 16384 x 16384 pixels"},
        {{"--size", "64x36"}, 0, ""},
    };
    // Where the driver allows less than lumo-render's own 16384, one more is
    // the driver's refusal; on llvmpipe the two limits meet and the command
    // line refuses it first.
    if (over <= 16384) {
        cases.push_back({{"--size", std::to_string(over) + "x16"}, 1, "more than the OpenGL driver allows"});
    } else {
        cases.push_back({{"--size", std::to_string(over) + "x16"}, 2, "--size"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size[1]);
        for (const fs::directory_entry& entry : fs::directory_iterator(folder / "out")) {
            fs::remove(entry.path());
        }
        std::vector<std::string> arguments = c.size;
        arguments.push_back("--out");
        arguments.push_back((folder / "out" / "frame-%d.png").string());
        const ChildProcessResult result = Run(LUMO_RENDER_PATH, arguments);
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.errorOutput;
        if (c.exitCode == 0) {
            ASSERT_EQ(FramesWritten(), 2u);
            // Real pixels: the ramp's blue half, not a black frame.
            const std::string png = ReadLimitsFile(folder / "out" / "frame-1.png");
            const std::optional<DecodedImage> image = DecodeImage(png, "frame-1.png");
            ASSERT_TRUE(image.has_value());
            const uint8_t* bottom = image->bgra.get() + (static_cast<size_t>(30) * image->width + 10) * 4;
            EXPECT_GT(bottom[0], 200) << "blue";
            continue;
        }
        EXPECT_EQ(FramesWritten(), 0u);
        EXPECT_NE(result.errorOutput.find(c.message), std::string::npos) << result.errorOutput;
        if (c.exitCode == 1) {
            EXPECT_NE(result.errorOutput.find(TextureLimitText()), std::string::npos) << result.errorOutput;
            EXPECT_NE(result.errorOutput.find("nothing is rendered"), std::string::npos);
        }
    }
}

// The player's targets are the window's: full screen on a desktop of the
// driver's largest texture side makes targets llvmpipe cannot give memory to
// (on a driver that can, the run plays and ends at the film's end). The
// player must not play black frames: exit 1, naming the driver's limits.
TEST_F(RenderLimits, ThePlayersTargetsTheDriverCannotMakeAreRefused) {
    REQUIRE_DEVICE();
    const int side = TheDevice->Limits().MaxTargetWidth();
    // The largest window SDL makes.
    if (side > 16384) {
        GTEST_SKIP() << "the driver's limit is past the largest window";
    }
    const std::string screen = "-screen 0 " + std::to_string(side) + "x" + std::to_string(side) + "x24";
    const ChildProcessResult result = Run(LUMO_PLAYER_PATH, {}, {"/usr/bin/xvfb-run", "-a", "-s", screen});
    ASSERT_TRUE(result.finished);
    const std::string errors = ReadLimitsFile(folder / "stderr.txt");
    if (errors.find("could not make render targets") == std::string::npos) {
        GTEST_SKIP() << "this driver makes " << side << " x " << side << " targets";
    }
    EXPECT_EQ(result.exitCode, 1) << errors;
    EXPECT_NE(errors.find(TextureLimitText()), std::string::npos) << errors;
    EXPECT_NE(errors.find("the demo cannot play"), std::string::npos) << errors;
}

// Under an address-space limit (ulimit -v, as batch schedulers set) the
// read-back buffer of a 16384 x 16384 frame (1 GiB) cannot be allocated: the
// run stops at start-up, naming the buffer and its size, instead of dying
// of an uncaught std::bad_alloc (SIGABRT, exit code 134).
TEST_F(RenderLimits, AReadBackBufferTheAddressSpaceCannotHoldIsRefused) {
    if (UnderAddressSanitizer) {
        GTEST_SKIP() << "UnderAddressSanitizer reserves more address space than the limit";
    }
    const ChildProcessResult result =
        Run(LUMO_RENDER_PATH, {"--size", "16384x16384", "--out", (folder / "out" / "frame-%d.png").string()},
            {"/bin/sh", "-c", "ulimit -v 1048576 && exec \"$0\" \"$@\""});
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 1) << result.errorOutput;
    EXPECT_NE(
        result.errorOutput.find("Cannot allocate the read-back buffer of 1073741824 bytes for frames of "
                                "16384 x 16384: nothing is rendered"),
        std::string::npos)
        << result.errorOutput;
    EXPECT_EQ(FramesWritten(), 0u);
}

} // namespace render_limits_test
