// The example production under examples/demo, loaded and drawn the way the
// player does it in video mode: every registered class is in use, loading
// and building every pass is quiet, and its heaviest moments draw real,
// distinct pictures.
//
// Set LUMO_EXAMPLE_FRAMES to a folder to keep the frames drawn as JPEG
// files there, and LUMO_EXAMPLE_BEATS to a comma-separated list of beats to
// draw other moments than the default ones; LUMO_EXAMPLE_LEADIN sets how many
// frames are drawn before each (3 by default).

#include "../render/RenderFixture.h"

#include "capture/VideodumpSequence.h"
#include "document/LoadDocument.h"
#include "gfx/OpenGLAPI.h"
#include "graph/Document.h"
#include "graph/NodeRegistry.h"
#include "graph/PropertiesNode.h"
#include "render/RenderTargets.h"
#include "support/LogCapture.h"
#include "system/File.h"
#include "timeline/MovieFrame.h"
#include "timeline/MovieNode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path ExampleFolder = fs::path(LUMO_SOURCE_DIR) / "examples" / "demo";

// Runs the test body inside the example's folder, where its documents name
// their image files.
class WorkingFolder {
public:
    explicit WorkingFolder(const fs::path& folder) : previous(fs::current_path()) {
        fs::current_path(folder);
    }
    ~WorkingFolder() { fs::current_path(previous); }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    fs::path previous;
};

std::string ReadText(const char* name) {
    System::FileBuffer file = System::ReadFile(name);
    return file ? std::string(file.data.get()) : std::string();
}

// The "node" names the document uses, straight from its text.
std::set<std::string> ClassNamesIn(const std::string& text) {
    std::set<std::string> names;
    const std::string key = "\"node\": \"";
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        size_t begin = at + key.size();
        names.insert(text.substr(begin, text.find('"', begin) - begin));
    }
    return names;
}

std::string Problems(const LogCapture& log) {
    std::string text;
    for (const LogCapture::Line& line : log.Lines()) {
        if (line.level == LogLevel::Error || line.level == LogLevel::Warning) {
            text += line.text + "\n";
        }
    }
    return text;
}

class ExampleProduction : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        TheEngineProgramSet = std::make_unique<EngineProgramSet>();
        ASSERT_TRUE(TheEngineProgramSet->IsComplete());
    }
    void TearDown() override {
        documents.clear();
        targets.reset();
        TheEngineProgramSet.reset();
        RenderTest::TearDown();
    }

    // Loads a document and brings every node up to date, which builds and
    // compiles every pass, as the player does after loading.
    std::shared_ptr<Document> Load(const char* name) {
        std::shared_ptr<Document> document = LoadDocument(ReadText(name));
        if (document) {
            std::vector<std::shared_ptr<Node>> nodes;
            CollectNodes(document, nodes);
            for (const std::shared_ptr<Node>& node : nodes) {
                node->Update();
            }
            documents.push_back(document);
        }
        return document;
    }

    // The movie of a loaded document, drawn into video-mode targets.
    std::shared_ptr<MovieNode> LoadMovie(const char* name) {
        std::shared_ptr<Document> document = Load(name);
        auto movie = document ? std::dynamic_pointer_cast<MovieNode>(document->movie.GetNode()) : nullptr;
        if (movie) {
            targets = std::make_unique<RenderTargets>(Vec2(Width, Height), true);
        }
        return movie;
    }

    std::vector<uint8_t> ReadOutput() const {
        std::vector<uint8_t> image(size_t(Width) * Height * 4);
        EXPECT_TRUE(TheDevice->ReadTextureBGRA(*targets->OutputColor(), image.data(), image.size()));
        return image;
    }

    // Writes the picture into the LUMO_EXAMPLE_FRAMES folder, when there is one.
    static void Keep(const std::vector<uint8_t>& image, const std::string& name) {
        const char* keep = std::getenv("LUMO_EXAMPLE_FRAMES");
        if (!keep) {
            return;
        }
        VideodumpSequence videodump;
        videodump.Allocate(Width, Height);
        std::string error;
        EXPECT_TRUE(videodump.WriteJpeg(image.data(), (fs::path(keep) / name).string(), error)) << error;
    }

    static constexpr int Width = 1920;
    static constexpr int Height = 1080;
    std::vector<std::shared_ptr<Document>> documents;
    std::unique_ptr<RenderTargets> targets;
};

TEST_F(ExampleProduction, UsesEveryClassAndLoadsWithoutComplaint) {
    WorkingFolder inside(ExampleFolder);
    LogCapture log;
    std::shared_ptr<Document> loading = Load("loading.lumo");
    std::shared_ptr<Document> demo = Load("demo.lumo");
    ASSERT_TRUE(loading);
    ASSERT_TRUE(demo);
    EXPECT_EQ(Problems(log), "");

    std::set<std::string> used = ClassNamesIn(ReadText("demo.lumo"));
    size_t engineClasses = 0;
    for (const std::string& name : NodeRegistry::Instance().ClassNames()) {
        // The suite registers classes of its own, all named with "Test".
        if (name.find("Test") != std::string::npos) {
            continue;
        }
        ++engineClasses;
        EXPECT_TRUE(used.count(name)) << "demo.lumo uses no \"" << name << "\" node";
    }
    EXPECT_EQ(engineClasses, 33u);
    EXPECT_TRUE(used.count("ghost")) << "demo.lumo uses no ghost";

    // Every node the documents list is reachable: nothing is dropped at load.
    for (const char* name : {"loading.lumo", "demo.lumo"}) {
        std::string text = ReadText(name);
        size_t listed = 0;
        for (size_t at = text.find("\"id\": "); at != std::string::npos; at = text.find("\"id\": ", at + 1)) {
            ++listed;
        }
        std::vector<std::shared_ptr<Node>> reached;
        CollectNodes(name == std::string("demo.lumo") ? demo : loading, reached);
        EXPECT_GE(reached.size(), listed) << name;
    }

    auto movie = std::dynamic_pointer_cast<MovieNode>(demo->movie.GetNode());
    auto properties = std::dynamic_pointer_cast<PropertiesNode>(demo->properties.GetNode());
    ASSERT_TRUE(movie);
    ASSERT_TRUE(properties);
    // 45 to 75 seconds of music.
    float seconds = movie->GetLength() * 60.0f / properties->bpm.GetValue();
    EXPECT_GE(seconds, 45.0f);
    EXPECT_LE(seconds, 75.0f);
}

// Mean of |a - b| over all channels of two BGRA images, 0 to 255.
double MeanDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i) {
        sum += std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i]));
    }
    return sum / static_cast<double>(a.size());
}

// Standard deviation of the luma of a BGRA image: near 0 for a flat picture.
double LumaSpread(const std::vector<uint8_t>& image) {
    double sum = 0.0;
    double squares = 0.0;
    size_t count = image.size() / 4;
    for (size_t i = 0; i < image.size(); i += 4) {
        double luma = 0.0722 * image[i] + 0.7152 * image[i + 1] + 0.2126 * image[i + 2];
        sum += luma;
        squares += luma * luma;
    }
    double mean = sum / static_cast<double>(count);
    return std::sqrt(std::max(0.0, squares / static_cast<double>(count) - mean * mean));
}

std::vector<float> BeatsToDraw() {
    // The lake with the title; the depth of field; the monitors with the
    // square buffer, the echo and a flash; the finale's lake with credits.
    std::vector<float> beats = {10.0f, 48.0f, 57.0f, 92.0f};
    if (const char* list = std::getenv("LUMO_EXAMPLE_BEATS")) {
        beats.clear();
        std::stringstream in(list);
        std::string item;
        while (std::getline(in, item, ',')) {
            beats.push_back(std::stof(item));
        }
    }
    return beats;
}

int LeadIn() {
    const char* frames = std::getenv("LUMO_EXAMPLE_LEADIN");
    return frames ? std::max(0, std::atoi(frames)) : 3;
}

// Drawn once, at beat 0, before the demo loads.
TEST_F(ExampleProduction, LoadingScreenDrawsAPicture) {
    WorkingFolder inside(ExampleFolder);
    std::shared_ptr<MovieNode> movie = LoadMovie("loading.lumo");
    ASSERT_TRUE(movie);
    LogCapture log;
    movie->Render(*targets, 0.0f);
    std::vector<uint8_t> image = ReadOutput();
    EXPECT_GT(LumaSpread(image), 8.0);
    EXPECT_EQ(Problems(log), "");
    Keep(image, "loading.jpeg");
}

TEST_F(ExampleProduction, HeaviestMomentsDrawDistinctPictures) {
    WorkingFolder inside(ExampleFolder);
    std::shared_ptr<MovieNode> movie = LoadMovie("demo.lumo");
    ASSERT_TRUE(movie);

    LogCapture log;
    std::vector<std::vector<uint8_t>> pictures;
    // A few frames before each moment, one video frame apart, so the fluids
    // and the frame-to-frame state have run.
    constexpr float FrameBeats = 120.0f / 3600.0f;
    for (float beat : BeatsToDraw()) {
        for (int frame = LeadIn(); frame >= 0; --frame) {
            const float at = beat - static_cast<float>(frame) * FrameBeats;
            // As the frame loop draws and presents it.
            DrawMovieFrame(*movie, *targets, at);
            targets->Present();
        }
        std::vector<uint8_t> image = ReadOutput();
        EXPECT_GT(LumaSpread(image), 8.0) << "beat " << beat << " draws a flat picture";
        Keep(image, "beat-" + std::to_string(static_cast<int>(beat * 100)) + ".jpeg");
        pictures.push_back(std::move(image));
    }
    for (size_t i = 0; i < pictures.size(); ++i) {
        for (size_t j = i + 1; j < pictures.size(); ++j) {
            EXPECT_GT(MeanDifference(pictures[i], pictures[j]), 4.0) << "moments " << i << " and " << j;
        }
    }
    EXPECT_EQ(Problems(log), "");
}

} // namespace
