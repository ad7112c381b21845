// The windowed player for authors, driven frame by frame in-process: keys,
// edited stubs and an edited demo.lumo show at the next frame, edits that
// do not work keep what was drawing. The player opens its own window and
// ends SDL at shut-down, which a process sharing its GL context with other
// tests cannot have; the run happens in a child process of its own.

#include "gfx/OpenGLAPI.h"
#include "programs/player/Player.h"
#include "support/LogCapture.h"
#include "support/SystemFiles.h"
#include "system/TimeCallbacks.h"
#include "timeline/BeatTime.h"
#include "timeline/MovieNode.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* BlendStub = "engine/main/postprocess/gaussianblur-blend-msaa.shader";
constexpr const char* BlendLine = "GBufferTargetA = vec4(scene + BLOOM_STRENGTH * bloom, 1.0);";

constexpr const char* LoadingDocument =
    R"({"nodes": [{"node": "Properties", "id": 2}, {"node": "Movie", "id": 3},
    {"node": "Document", "id": 1, "slots": {"properties": {"connect": 2}, "movie": {"connect": 3}}}]})";

// 120 BPM, one clip of 32 beats with a scene without camera: every frame
// goes through post-processing, whose last step (the blend stub) decides
// the colour of the whole picture.
constexpr const char* DemoWithAClip = R"({"nodes": [
    {"node": "Properties", "id": 2, "slots": {"BPM": {"default": 120}}},
    {"node": "Scene", "id": 5},
    {"node": "Clip", "id": 4, "slots": {"Clip Length": {"default": 32}, "scene": {"connect": 5}}},
    {"node": "Movie", "id": 3, "slots": {"clips": {"connect": [4]}}},
    {"node": "Document", "id": 1, "slots": {"properties": {"connect": 2}, "movie": {"connect": 3}}}]})";

// 60 BPM and one clip from beat 100 on: nothing draws before it, so frames
// there are cleared to black.
constexpr const char* DemoWithoutClips = R"({"nodes": [
    {"node": "Properties", "id": 2, "slots": {"BPM": {"default": 60}}},
    {"node": "Clip", "id": 4, "slots": {"Clip Length": {"default": 16}, "Start time": {"default": 100}}},
    {"node": "Movie", "id": 3, "slots": {"clips": {"connect": [4]}}},
    {"node": "Document", "id": 1, "slots": {"properties": {"connect": 2}, "movie": {"connect": 3}}}]})";

// 60 BPM, one clip of length beats and count value nodes that only make the
// document slow to load.
std::string DemoOfLength(int length, int count) {
    std::string nodes;
    for (int i = 0; i < count; ++i) {
        nodes += R"({"node": "Float", "id": )" + std::to_string(100 + i) + "},\n";
    }
    return R"({"nodes": [)" + nodes + R"({"node": "Properties", "id": 2, "slots": {"BPM": {"default": 60}}},
    {"node": "Clip", "id": 4, "slots": {"Clip Length": {"default": )" +
           std::to_string(length) + R"(}}},
    {"node": "Movie", "id": 3, "slots": {"clips": {"connect": [4]}}},
    {"node": "Document", "id": 1, "slots": {"properties": {"connect": 2}, "movie": {"connect": 3}}}]})";
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::trunc) << text;
}

// About 26 s of silent MPEG audio (see PlatformAudioTest), so the music is
// there to pause and seek.
void WriteSilentMusic(const fs::path& path) {
    std::vector<unsigned char> frame(417, 0);
    frame[0] = 0xFF;
    frame[1] = 0xFB;
    frame[2] = 0x90;
    frame[3] = 0x04;
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < 1000; ++i) {
        out.write(reinterpret_cast<const char*>(frame.data()), static_cast<std::streamsize>(frame.size()));
    }
}

class Run {
public:
    explicit Run(Player& player) : player(player) { TimeCallbacks::Insert(beatSeen); }
    ~Run() { TimeCallbacks::Erase(beatSeen); }

    // One frame as the frame loop runs it, then the colour in the middle of
    // the picture (0xRRGGBB), read from the back buffer before the swap.
    uint32_t Frame() {
        player.HandleOneEvent();
        const float beat = player.Clock().Beat(Platform::Milliseconds());
        player.DrawFrame(beat);
        Expect(lastBeatSeen == beat, "the frame's time callbacks receive its beat");
        TheDevice->BindFrameBuffer(0);
        glReadBuffer(GL_BACK);
        uint32_t pixel = 0;
        glReadPixels(640, 360, 1, 1, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, &pixel);
        player.SwapBuffers();
        return pixel & 0xFFFFFFu;
    }

    void Expect(bool condition, const std::string& what) {
        if (!condition) {
            problems += what + "\n";
        }
    }
    void ExpectColor(uint32_t actual, uint32_t expected, const std::string& what) {
        char text[96];
        std::snprintf(text, sizeof text, ": drew %06x, not %06x", actual, expected);
        Expect(actual == expected, what + text);
    }

    Player& player;
    std::string problems;

private:
    static void SeeBeat(void* target, float beat) { static_cast<Run*>(target)->lastBeatSeen = beat; }
    const TimeCallback beatSeen{this, &SeeBeat};
    float lastBeatSeen = -1.0f;
};

// The whole run; exits 0 with "edits played" on standard error when every
// expectation held, else 1 with the failed ones and the log.
void PlayEdits() {
    const fs::path folder = MakeTemporaryFolder("lumo-window-");
    fs::copy(fs::path(LUMO_SOURCE_DIR) / "engine", folder / "engine", fs::copy_options::recursive);
    const std::string blend = ReadText(folder / BlendStub);
    auto blendDrawing = [&](const std::string& line) {
        std::string text = blend;
        const size_t at = text.find(BlendLine);
        return at == std::string::npos ? std::string()
                                       : text.replace(at, std::string(BlendLine).size(), line);
    };
    WriteText(folder / BlendStub, blendDrawing("GBufferTargetA = vec4(1.0, 0.0, 0.0, 1.0);"));
    WriteText(folder / "loading.lumo", LoadingDocument);
    WriteText(folder / "demo.lumo", DemoWithAClip);
    WriteSilentMusic(folder / "demo.mp3");
    fs::current_path(folder);

    LogCapture log;
    PlayerOptions options;
    options.window = true;
    Player player(options);
    Run run(player);
    run.Expect(!blend.empty() && blendDrawing("x") != blend, "the blend stub has the line to edit");
    if (player.StartUp()) {
        player.Clock().Start(Platform::Milliseconds());
        // Paused first, then put at beat 5: every frame draws that beat
        // however long the frames take.
        player.HandleKey({Platform::Key::Space, false, false});
        run.Expect(player.Clock().Paused(), "Space pauses");
        player.Clock().SeekTo(Platform::Milliseconds(), 5.0f);
        run.ExpectColor(run.Frame(), 0xFF0000, "before any edit");

        WriteText(folder / BlendStub, blendDrawing("GBufferTargetA = vec4(0.0, 1.0, 0.0, 1.0);"));
        run.ExpectColor(run.Frame(), 0x00FF00, "the frame after the stub was edited");
        run.Expect(log.Contains(LogLevel::Info, "Stub edited: postprocess/gaussianblur-blend-msaa"),
                   "the edit is logged");

        WriteText(folder / BlendStub, blendDrawing("GBufferTargetA = undefinedThing;"));
        run.ExpectColor(run.Frame(), 0x00FF00, "the frame after a broken edit");
        run.ExpectColor(run.Frame(), 0x00FF00, "the second frame after a broken edit");
        run.Expect(log.Count("Fragment shader compilation failed.") == 1, "the compile error is logged once");

        MovieNode* running = &player.Movie();
        WriteText(folder / "demo.lumo", R"({"nodes": [{"node": "Properties", "id": 2},
            {"node": "Document", "id": 1, "slots": {"properties": {"connect": 2}}}]})");
        run.ExpectColor(run.Frame(), 0x00FF00, "the frame after demo.lumo lost its movie");
        run.Expect(&player.Movie() == running, "a demo.lumo without a movie is not swapped in");
        run.Expect(
            log.Contains(LogLevel::Error, "demo.lumo has no \"movie\" node: the edited demo cannot play"),
            "why it is not swapped in is logged");
        run.Expect(log.Contains(LogLevel::Error, "the running production plays on"), "the effect is logged");

        WriteText(folder / "demo.lumo", DemoWithoutClips);
        run.ExpectColor(run.Frame(), 0x000000, "the frame after demo.lumo was swapped");
        run.Expect(&player.Movie() != running, "a playable demo.lumo is swapped in");
        run.Expect(player.Clock().Beat(Platform::Milliseconds()) == 5.0f && player.Clock().Paused(),
                   "the swap keeps the beat (paused at 5)");
        run.Expect(player.BeatsPerSecondOfDemo() == 1.0f && player.Clock().BeatsPerSecond() == 1.0f &&
                       player.PlayLength() == 116.0f && player.Clock().PlayLength() == 116.0f,
                   "the swap takes the new tempo and length");

        struct Press {
            Platform::KeyPress press;
            float beat;
        };
        const Press presses[] = {
            {{Platform::Key::Right, true, false}, 9.0f}, {{Platform::Key::Left, false, false}, 8.0f},
            {{Platform::Key::Right, false, true}, 9.0f}, {{Platform::Key::Home, false, false}, 0.0f},
            {{Platform::Key::Left, true, false}, 0.0f},  {{Platform::Key::Space, false, true}, 0.0f},
        };
        for (const Press& p : presses) {
            player.HandleKey(p.press);
            run.Expect(player.Clock().Beat(Platform::Milliseconds()) == p.beat,
                       "a key moves to beat " + std::to_string(p.beat));
        }
        run.Expect(player.Clock().Paused(), "a held Space does not toggle");
        player.HandleKey({Platform::Key::Space, false, false});
        run.Expect(!player.Clock().Paused(), "Space resumes");
        run.Frame();

        // A slow reload (a big document) while playing: the time it took
        // does not move the clock. Only told apart when the load took a
        // while, which it does by far even on a fast machine.
        running = &player.Movie();
        WriteText(folder / "demo.lumo", DemoOfLength(116, 50000));
        const uint32_t before = Platform::Milliseconds();
        const float beatBefore = player.Clock().Beat(before);
        player.ApplyFileChanges();
        const uint32_t after = Platform::Milliseconds();
        const float moved = player.Clock().Beat(after) - beatBefore;
        const float blocked = static_cast<float>(after - before) / 1000.0f; // beats at 60 BPM
        run.Expect(&player.Movie() != running && !player.Clock().Paused(), "the big demo.lumo plays");
        run.Expect(blocked < 0.02f || moved < blocked / 2.0f, "the clock moved " + std::to_string(moved) +
                                                                  " beats while the load blocked for " +
                                                                  std::to_string(blocked));

        // An edit that ends before the beat that plays keeps the window
        // open, paused at its last beat (a playing clock there would end
        // the run at the next frame).
        player.HandleKey({Platform::Key::Right, true, false});
        WriteText(folder / "demo.lumo", DemoOfLength(2, 0));
        run.Frame();
        run.Expect(player.Clock().Paused() && player.Clock().Beat(Platform::Milliseconds()) == 2.0f &&
                       player.PlayLength() == 2.0f,
                   "a shorter demo.lumo pauses the clock at its last beat");
        run.Expect(log.Contains(LogLevel::Info, "paused at its last beat, 2"), "the pause is logged");
        run.Frame();
        run.Expect(player.Clock().Beat(Platform::Milliseconds()) == 2.0f, "and stays there");
    } else {
        run.Expect(false, "the player starts");
    }
    player.ShutDown();

    if (run.problems.empty()) {
        std::fprintf(stderr, "edits played\n");
    } else {
        std::fprintf(stderr, "%s\nlog:\n", run.problems.c_str());
        for (const LogCapture::Line& line : log.Lines()) {
            std::fprintf(stderr, "%s\n", line.text.c_str());
        }
    }
    std::error_code ignored;
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(folder, ignored);
    // Straight out: the child's exit-time leak check would walk Mesa's
    // threads (see PlayerSmoke); the engine code it ran is leak-checked by
    // the unit tests.
    std::fflush(stderr);
    std::_Exit(run.problems.empty() ? 0 : 1);
}

} // namespace

TEST(WindowedPlayer, KeysAndEditsShowAtTheNextFrame) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run the tests under xvfb-run";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(PlayEdits(), ::testing::ExitedWithCode(0), "edits played");
}
