// A hand-written document drawn the way a scene will draw it: the camera
// writes its matrices, the top-level drawable walks its hierarchy and every
// drawable goes through its material's solid pass.

#include "RenderFixture.h"

#include "document/LoadDocument.h"
#include "gfx/FrameBuffer.h"
#include "graph/Document.h"
#include "graph/Graph.h"
#include "render/CameraNode.h"
#include "render/Drawable.h"
#include "support/LogCapture.h"

#include <cstdio>
#include <cstdlib>

namespace {

// A green floor plane, a red geosphere standing on it and a small blue cube
// that is the sphere's child, placed to its right. The sphere's drawable is
// moved up, so the cube moves with it (two levels below the floor).
constexpr const char* SceneDocument = R"({"nodes": [
  {"node": "Camera", "id": 1, "name": "Camera",
   "slots": {"Distance": {"default": 6.0},
             "Orientation": {"default": {"x": 0.35, "y": 0.0, "z": 0.0}}}},
  {"node": "Plane", "id": 2, "slots": {"Size": {"default": 3.0}, "Resolution": {"default": 2}}},
  {"node": "Geosphere", "id": 3, "slots": {"Resolution": {"default": 3}}},
  {"node": "Cube", "id": 4,
   "slots": {"SizeX": {"default": 0.35}, "SizeY": {"default": 0.35}, "SizeZ": {"default": 0.35}}},
  {"node": "Solid Material", "id": 5, "name": "Green",
   "slots": {"color": {"default": {"x": 0.1, "y": 0.8, "z": 0.1}}}},
  {"node": "Solid Material", "id": 6, "name": "Red",
   "slots": {"color": {"default": {"x": 0.9, "y": 0.1, "z": 0.1}}}},
  {"node": "Solid Material", "id": 7, "name": "Blue",
   "slots": {"color": {"default": {"x": 0.1, "y": 0.2, "z": 0.9}}}},
  {"node": "Drawable", "id": 8, "name": "Cube",
   "slots": {"Mesh": {"connect": 4}, "Material": {"connect": 7},
             "Move": {"default": {"x": 1.8, "y": 0.0, "z": 0.0}}}},
  {"node": "Drawable", "id": 9, "name": "Sphere",
   "slots": {"Mesh": {"connect": 3}, "Material": {"connect": 6}, "Children": {"connect": [8]},
             "Move": {"default": {"x": 0.0, "y": 1.0, "z": 0.0}}}},
  {"node": "Drawable", "id": 10, "name": "Floor",
   "slots": {"Mesh": {"connect": 2}, "Material": {"connect": 5}, "Children": {"connect": [9]}}},
  {"node": "Graph", "id": 11, "slots": {"nodes": {"connect": [1, 10]}}},
  {"node": "Document", "id": 12, "slots": {"graphs": {"connect": [11]}}}
]})";

std::shared_ptr<Node> FindByName(const Document& document, const std::string& name) {
    for (const auto& graph : document.graphs.GetConnections()) {
        for (const auto& node : static_cast<Graph&>(*graph).nodes.GetConnections()) {
            if (node->GetName() == name) {
                return node;
            }
        }
    }
    return nullptr;
}

class SceneDocumentTest : public RenderTest {
protected:
    static constexpr int Size = 64;

    void SetUp() override {
        RenderTest::SetUp();
        depth = TheDevice->CreateTexture(Size, Size, TextureFormat::Depth, nullptr, false, false, false);
        color = TheDevice->CreateTexture(Size, Size, TextureFormat::RGBA8, nullptr, false, false, false);
        frameBuffer = TheDevice->CreateFrameBuffer(depth, color, nullptr);
    }
    void TearDown() override {
        frameBuffer.reset();
        RenderTest::TearDown();
    }

    std::vector<uint32_t> Render(Drawable& root, CameraNode& camera) {
        TheDevice->BindFrameBuffer(FrameBufferName(frameBuffer));
        TheDevice->SetViewport(0, 0, Size, Size, 0.0f, 1.0f);
        TheDevice->Clear(true, true, 0x000000);
        GlobalShaderParameters g;
        g.gRenderTargetSize = Vec2(Size, Size);
        g.gRenderTargetSizeRecip = Vec2(1.0f / Size, 1.0f / Size);
        g.gSkylightDirection = Vec3(-0.3f, -1.0f, -0.4f);
        g.gSkylightColor = Vec3(1.0f, 1.0f, 1.0f);
        g.gSkylightAmbient = 0.25f;
        camera.Apply(g);
        root.Draw(g, PassKind::Solid);
        std::vector<uint32_t> pixels(Size * Size);
        glFinish();
        glGetTextureImage(color->handle, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                          static_cast<GLsizei>(pixels.size() * 4), pixels.data());
        return pixels;
    }

    std::shared_ptr<Texture> depth;
    std::shared_ptr<Texture> color;
    std::shared_ptr<FrameBuffer> frameBuffer;
};

// The colour a pixel shows, by its strongest channel; "black" where nothing drew.
const char* Hue(uint32_t pixel) {
    int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    if (r < 16 && g < 16 && b < 16) {
        return "black";
    }
    if (r > g && r > b) {
        return "red";
    }
    return g > b ? "green" : "blue";
}

TEST_F(SceneDocumentTest, CameraGeosphereOverPlaneAndChildCube) {
    LogCapture capture;
    std::shared_ptr<Document> document = LoadDocument(SceneDocument);
    ASSERT_NE(document, nullptr);
    auto camera = std::dynamic_pointer_cast<CameraNode>(FindByName(*document, "Camera"));
    auto floor = std::dynamic_pointer_cast<Drawable>(FindByName(*document, "Floor"));
    ASSERT_NE(camera, nullptr);
    ASSERT_NE(floor, nullptr);

    std::vector<uint32_t> pixels = Render(*floor, *camera);
    for (const auto& line : capture.Lines()) {
        EXPECT_LT(line.level, LogLevel::Warning) << line.text;
    }
    // LUMO_TEST_DUMP=picture.ppm keeps the picture for a look.
    if (const char* dump = std::getenv("LUMO_TEST_DUMP")) {
        if (FILE* file = std::fopen(dump, "wb")) {
            std::fprintf(file, "P6 %d %d 255\n", Size, Size);
            for (int y = Size - 1; y >= 0; --y) {
                for (int x = 0; x < Size; ++x) {
                    uint32_t p = pixels[y * Size + x];
                    unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16),
                                            static_cast<unsigned char>(p >> 8),
                                            static_cast<unsigned char>(p)};
                    std::fwrite(rgb, 1, 3, file);
                }
            }
            std::fclose(file);
        }
    }
    auto at = [&](int x, int y) {
        return Hue(pixels[y * Size + x]);
    };
    // Rows count from the bottom of the image. The camera looks down at the
    // sphere from slightly above, so the floor's near edge ends above the
    // bottom of the image and its far edge lies behind the sphere.
    EXPECT_STREQ(at(32, 43), "red");   // the sphere in the middle
    EXPECT_STREQ(at(50, 41), "blue");  // its child, to its right, at the sphere's height
    EXPECT_STREQ(at(32, 20), "green"); // the floor in front of the sphere
    EXPECT_STREQ(at(8, 30), "green");  // the floor beside it
    EXPECT_STREQ(at(32, 4), "black");  // nothing below the floor's near edge
    EXPECT_STREQ(at(2, 62), "black");  // sky above the floor's far edge
    // The skylight falls from above: the sphere's upper half is brighter.
    EXPECT_GT(Red(pixels[48 * Size + 32]), Red(pixels[36 * Size + 32]) + 40);
}

} // namespace
