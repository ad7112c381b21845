// A generated scene of cubes drawn as the player draws a frame (a document
// loaded, its movie rendered into a 64 x 64 set whose output is the test
// window's back buffer). Drawables keep their world matrices and instance
// counts, and slots their nodes' classes, from one frame to the next; a frame
// drawn after an edit of the loaded graph must be the very frame a fresh load
// of the edited document draws, where nothing was kept.

#include "RenderFixture.h"

#include "document/LoadDocument.h"
#include "graph/Document.h"
#include "graph/Graph.h"
#include "render/Drawable.h"
#include "render/EngineProgramSet.h"
#include "render/RenderTargets.h"
#include "timeline/MovieNode.h"

#include <GL/glew.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// What a document of the scene varies; the defaults are the scene as loaded.
struct CubeSceneSetup {
    Vec3 movedCubePlace = Vec3(0.5f, 0.3f, -0.5f); // "Cube 5"
    float turnY = 0.4f;                            // "Turn" Y, which turns "Cube 4"
    bool orangeCube6 = false;                      // else blue
    bool ballCube7 = false;                        // else the cube mesh
    float parentLift = 0.3f;                       // "Cube 2", parent of "Cube 3"
    // Written as the Scale input of "Cube 8" only; the loaded scene gives 0 and the scale case 1.
    float cube8Scale = 0.0f;
};

// %.9g prints enough significant digits for any float to read back as the same float, so a
// document written from a setup holds exactly the values an edit sets, and the two frames can
// match pixel for pixel.
std::string Vec3Json(const Vec3& v) {
    char text[96];
    std::snprintf(text, sizeof text, "{\"x\": %.9g, \"y\": %.9g, \"z\": %.9g}", static_cast<double>(v.x),
                  static_cast<double>(v.y), static_cast<double>(v.z));
    return text;
}

std::string FloatJson(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

// Drawables "Cube 0" to "Cube 11" get ids 10 to 21.
constexpr int SceneCubes = 12;

// Twelve cubes on a 4 x 3 grid under a slanting skylight, every one with
// its own place and turn; "Cube 3" is the child of "Cube 2".
std::string CubeSceneText(const CubeSceneSetup& setup) {
    std::string text = R"({"nodes": [
  {"node": "Properties", "id": 1, "slots": {"BPM": {"default": 120}}},
  {"node": "Cube", "id": 2, "name": "Cube mesh",
   "slots": {"SizeX": {"default": 0.35}, "SizeY": {"default": 0.35}, "SizeZ": {"default": 0.35}}},
  {"node": "Geosphere", "id": 3, "name": "Ball mesh",
   "slots": {"Resolution": {"default": 2}, "Size": {"default": 0.45}}},
  {"node": "Solid Material", "id": 4, "name": "Blue",
   "slots": {"color": {"default": {"x": 0.2, "y": 0.4, "z": 0.9}}, "specular": {"default": 0.5}}},
  {"node": "Solid Material", "id": 5, "name": "Orange",
   "slots": {"color": {"default": {"x": 0.9, "y": 0.5, "z": 0.1}}}},
  {"node": "Camera", "id": 6, "slots": {"Distance": {"default": 6.5},
   "Orientation": {"default": {"x": 0.7, "y": 0.3, "z": 0.0}}}},
  {"node": "Floats To Vec3", "id": 7, "name": "Turn", "slots": {"Y": {"default": )" +
                       FloatJson(setup.turnY) + R"(}}},
  {"node": "Plane", "id": 8, "name": "Floor mesh", "slots": {"Size": {"default": 4}, "Resolution": {"default": 2}}},
  {"node": "Drawable", "id": 9, "name": "Floor", "slots": {"Mesh": {"connect": 8}, "Material": {"connect": 5}}},
)";
    // graphNodes lists the ids put into the Graph node, which are all that Named can find: both
    // meshes, both materials, "Turn", "Floor" and each cube; the properties, camera and plane
    // nodes stay outside it.
    std::string graphNodes = "2, 3, 4, 5, 7, 9";
    // Drawables the Scene draws directly; "Cube 3" is left out and reaches the scene only as a
    // child of "Cube 2".
    std::string sceneDrawables = "9";
    for (int i = 0; i < SceneCubes; ++i) {
        const int id = 10 + i;
        // Grid place: x = i % 4 - 1.5 gives -1.5, -0.5, 0.5 or 1.5 and z = i / 4 - 1 gives -1, 0
        // or 1; cube 6, for example, sits at (0.5, 0.3, 0).
        Vec3 place(static_cast<float>(i % 4) - 1.5f, 0.3f, static_cast<float>(i / 4) - 1.0f);
        // Only cube 7 can switch to the ball mesh (id 3) and only cube 6 to the orange material
        // (id 5); every other cube connects to ids 2 and 4.
        std::string slots = "\"Mesh\": {\"connect\": " + std::string(i == 7 && setup.ballCube7 ? "3" : "2") +
                            "}, \"Material\": {\"connect\": " + (i == 6 && setup.orangeCube6 ? "5" : "4") +
                            "}";
        // Cube 2 keeps its grid x and z, (0.5, -1), which is why the lift case's edit writes (0.5,
        // 1.1, -1.0).
        if (i == 5) {
            place = setup.movedCubePlace;
        } else if (i == 2) {
            place.y = setup.parentLift;
        } else if (i == 3) {
            // Relative to its parent.
            place = Vec3(0.0f, 0.5f, 0.0f);
        }
        slots += ", \"Move\": {\"default\": " + Vec3Json(place) + "}";
        // Cube 4 reads its rotation from "Turn" (id 7), so editing that node must reach it; the
        // others get a fixed turn of 0.37 per index about Y and 0.2 about Z.
        if (i == 4) {
            slots += ", \"Rotate\": {\"connect\": 7}";
        } else {
            slots +=
                ", \"Rotate\": {\"default\": " + Vec3Json(Vec3(0.0f, 0.37f * static_cast<float>(i), 0.2f)) +
                "}";
        }
        if (i == 8) {
            slots += ", \"Scale\": {\"default\": " + FloatJson(setup.cube8Scale) + "}";
        }
        // Cube 3 (id 13) hangs under cube 2, so moving cube 2 also carries it.
        if (i == 2) {
            slots += ", \"Children\": {\"connect\": [13]}";
        }
        // Each entry ends with a comma because the Scene, Clip, Movie, Graph and Document entries
        // always follow.
        text += "  {\"node\": \"Drawable\", \"id\": " + std::to_string(id) + ", \"name\": \"Cube " +
                std::to_string(i) + "\", \"slots\": {" + slots + "}},\n";
        graphNodes += ", " + std::to_string(id);
        if (i != 3) {
            sceneDrawables += ", " + std::to_string(id);
        }
    }
    text += "  {\"node\": \"Scene\", \"id\": 30, \"slots\": {\"Drawables\": {\"connect\": [" +
            sceneDrawables + "]}, \"Camera\": {\"connect\": 6}, \"Skylight direction\": {\"default\": " +
            Vec3Json(Vec3(-0.5f, -0.9f, -0.3f)) +
            "}, \"Shadow map size\": {\"default\": " + Vec3Json(Vec3(4.0f, 4.0f, 12.0f)) + "}}},\n";
    text +=
        R"(  {"node": "Clip", "id": 31, "slots": {"scene": {"connect": 30}, "Clip Length": {"default": 100},
   "Clear color buffer": {"default": 1}, "Clear depth buffer": {"default": 1}}},
  {"node": "Movie", "id": 32, "slots": {"clips": {"connect": [31]}}},
  {"node": "Graph", "id": 33, "slots": {"nodes": {"connect": [)" +
        graphNodes + R"(]}}},
  {"node": "Document", "id": 34, "slots": {"properties": {"connect": 1}, "movie": {"connect": 32},
   "graphs": {"connect": [33]}}}
]})";
    return text;
}

class CubeSceneFrameTest : public RenderTest {
protected:
    static constexpr int FrameSize = 64;

    // Every test needs the engine's program set installed globally and complete before a document
    // renders; the render set is 64 x 64.
    void SetUp() override {
        RenderTest::SetUp();
        TheEngineProgramSet = std::make_unique<EngineProgramSet>();
        ASSERT_TRUE(TheEngineProgramSet->IsComplete());
        targets = std::make_unique<RenderTargets>(Vec2(FrameSize, FrameSize), false);
    }
    // Released in the reverse of SetUp's order, before the base fixture's own teardown.
    void TearDown() override {
        targets.reset();
        TheEngineProgramSet.reset();
        RenderTest::TearDown();
    }

    // EXPECT rather than ASSERT because gtest's ASSERT works only in functions returning void;
    // callers ASSERT on the result.
    static std::shared_ptr<Document> Load(const CubeSceneSetup& setup) {
        std::shared_ptr<Document> document = LoadDocument(CubeSceneText(setup));
        EXPECT_NE(document, nullptr);
        return document;
    }

    // Searches only the document's graphs and returns the first node with that name; a missing
    // name records a failure and yields null.
    static std::shared_ptr<Node> Named(const Document& document, const std::string& name) {
        for (const auto& graph : document.graphs.GetConnections()) {
            for (const auto& node : static_cast<Graph&>(*graph).nodes.GetConnections()) {
                if (node->GetName() == name) {
                    return node;
                }
            }
        }
        ADD_FAILURE() << "no node named " << name;
        return nullptr;
    }
    static Drawable& Cube(const Document& document, int i) {
        return static_cast<Drawable&>(*Named(document, "Cube " + std::to_string(i)));
    }

    // Renders the document's movie at time 1.0, then reads the window's back buffer through the
    // default framebuffer. With GL_BGRA and GL_UNSIGNED_INT_8_8_8_8_REV each pixel packs alpha,
    // red, green, blue from the high byte down, so the low 24 bits are the colour.
    std::vector<uint32_t> Frame(const Document& document) {
        auto movie = std::static_pointer_cast<MovieNode>(document.movie.GetNode());
        movie->Render(*targets, 1.0f);
        std::vector<uint32_t> pixels(FrameSize * FrameSize);
        TheDevice->BindFrameBuffer(0);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, FrameSize, FrameSize, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
        return pixels;
    }

    // Counts unequal packed pixels up to the shorter frame's length; 0 means identical frames.
    static int DifferentPixels(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
        int count = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
            count += a[i] != b[i] ? 1 : 0;
        }
        return count;
    }

    std::unique_ptr<RenderTargets> targets;
};

TEST_F(CubeSceneFrameTest, RepeatedFramesAreTheFirst) {
    std::shared_ptr<Document> document = Load(CubeSceneSetup());
    ASSERT_NE(document, nullptr);
    const std::vector<uint32_t> first = Frame(*document);
    // A pixel is lit when any colour channel is nonzero, alpha ignored; more than 1024 of the 4096
    // must be lit, so a blank frame cannot pass the repeat checks.
    int lit = 0;
    for (uint32_t pixel : first) {
        lit += (pixel & 0xFFFFFFu) != 0 ? 1 : 0;
    }
    EXPECT_GT(lit, FrameSize * FrameSize / 4) << "the floor and the cubes are in view";
    // Later frames of the same document must be bit-identical to the first, so whatever is kept
    // between frames changes nothing.
    EXPECT_EQ(DifferentPixels(Frame(*document), first), 0);
    EXPECT_EQ(DifferentPixels(Frame(*document), first), 0);
}

TEST_F(CubeSceneFrameTest, EditedSceneDrawsAsAFreshLoadOfTheEdit) {
    // Each case pairs an edit of a loaded graph with the same change made to the setup before the
    // document is written.
    struct Case {
        const char* what;
        std::function<void(CubeSceneSetup&)> setup;
        std::function<void(const Document&)> edit;
    } cases[] = {
        {"a cube moved", [](CubeSceneSetup& s) { s.movedCubePlace = Vec3(-0.4f, 0.9f, 0.6f); },
         [](const Document& d) {
             Cube(d, 5).move.DefaultNode()->SetValue(Vec3(-0.4f, 0.9f, 0.6f));
         }},
        {"a cube turned through the node its Rotate reads", [](CubeSceneSetup& s) { s.turnY = 1.3f; },
         [](const Document& d) {
             // Changes the "Turn" node's Y input, not the cube's own slot, so the value must
             // travel through the connection into cube 4's Rotate.
             auto* y = dynamic_cast<ValueSlot<float>*>(Named(d, "Turn")->FindSlot("Y"));
             ASSERT_NE(y, nullptr);
             y->DefaultNode()->SetValue(1.3f);
         }},
        {"a parent lifted with its child", [](CubeSceneSetup& s) { s.parentLift = 1.1f; },
         [](const Document& d) {
             Cube(d, 2).move.DefaultNode()->SetValue(Vec3(0.5f, 1.1f, -1.0f));
         }},
        {"a cube scaled", [](CubeSceneSetup& s) { s.cube8Scale = 1.0f; },
         [](const Document& d) {
             Cube(d, 8).scale.DefaultNode()->SetValue(1.0f);
         }},
        {"a cube given the other material", [](CubeSceneSetup& s) { s.orangeCube6 = true; },
         [](const Document& d) {
             // Reconnects cube 6's Material from the Blue node to Orange, another node of the same
             // class.
             ASSERT_TRUE(Cube(d, 6).material.Connect(Named(d, "Orange")));
         }},
        {"a cube given the other mesh", [](CubeSceneSetup& s) { s.ballCube7 = true; },
         [](const Document& d) {
             // Reconnects cube 7's Mesh from a Cube node to a Geosphere node, so the slot's node
             // class changes.
             ASSERT_TRUE(Cube(d, 7).mesh.Connect(Named(d, "Ball mesh")));
         }},
    };
    for (const Case& c : cases) {
        std::shared_ptr<Document> edited = Load(CubeSceneSetup());
        ASSERT_NE(edited, nullptr);
        // The unedited frame, kept to show that the edit really changes the picture.
        const std::vector<uint32_t> before = Frame(*edited);
        c.edit(*edited);
        const std::vector<uint32_t> after = Frame(*edited);
        // The edited document is gone before the fresh one loads, so only one document is alive
        // while the expected frame renders.
        edited.reset();

        CubeSceneSetup setup;
        c.setup(setup);
        std::shared_ptr<Document> fresh = Load(setup);
        ASSERT_NE(fresh, nullptr);
        const std::vector<uint32_t> expected = Frame(*fresh);
        // The edit must show (before differs from the fresh frame) and leave nothing stale (after
        // equals it exactly).
        EXPECT_GT(DifferentPixels(before, expected), 0) << c.what << ": the edit shows";
        EXPECT_EQ(DifferentPixels(after, expected), 0) << c.what;
    }
}

} // namespace
