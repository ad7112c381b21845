/*
 * Runs the whole shader path from a document once. It swaps in a fresh shader library filled from
 * the engine's shader folder, loads a document whose stub nodes form a small graph, builds shader
 * text from the two kept stubs and compiles that text on the device. The global library is shared
 * with other tests, so the previous one is moved out first and moved back as the last step.
 */
#include "document/DocumentTestNodes.h"
#include "gfx/OpenGLAPI.h"
#include "gfx/ShaderProgram.h"
#include "shaders/ShaderBuilder.h"
#include "shaders/ShaderFolder.h"
#include "shaders/ShaderLibrary.h"
#include "shaders/StubNode.h"
#include "support/DeviceTestContext.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

// The whole road a document's shaders take: the engine's stub files are read
// into the library, the document's stub nodes are analysed while loading and
// wired together, and the builder's text compiles and links on the GL.
TEST(DocumentProgram, DocumentStubsAndEngineStubsBuildAProgram) {
    REQUIRE_DEVICE();
    // The library is a global that other tests also use; the moved-out instance is put back at the
    // end of the test.
    auto previous = std::move(TheShaderLibrary);
    TheShaderLibrary = std::make_unique<ShaderLibrary>();
    LoadShaderFolder(std::string(LUMO_SOURCE_DIR) + "/engine/main/");
    // The builder looks up the "uber" stub, so without it every later step would fail for a reason
    // that has nothing to do with the document.
    ASSERT_TRUE(TheShaderLibrary->Contains("uber"));

    // Started before loading, so the lines written while the stub nodes are analysed during load
    // are captured along with those from building.
    LogCapture capture;
    // Float 1 feeds the hue slot of tint, and tint feeds the color slot of fragment. Ids 3 and 4
    // are the nodes kept, and the stub sources use CRLF line ends.
    std::shared_ptr<Document> root = LoadDocument(DocumentKeeping(R"(
        {"node": "Float", "id": 1, "name": "hue", "value": 0.25},
        {"node": "Stub", "id": 2, "name": "tint",
         "source": ":name \"tint\"\r\n:returns vec3\r\n:param float hue\r\n:global float gTime\r\nSHADER {\r\n  return vec3(hue, fract(gTime), saturate(0.5));\r\n}\r\n",
         "slots": {"hue": {"connect": 1, "default": 0}}},
        {"node": "Stub", "id": 3, "name": "fragment",
         "source": ":name \"fragment\"\r\n:param vec3 color\r\n:input vec2 vUv\r\n:output vec4 GBufferTargetA\r\nSHADER {\r\n  GBufferTargetA = vec4(color * luminance(vec3(vUv, 1.0)), 1.0);\r\n}\r\n",
         "slots": {"color": {"connect": 2, "default": {"x": 0, "y": 0, "z": 0}}}},
        {"node": "Stub", "id": 4, "name": "vertex",
         "source": ":name \"vertex\"\r\n:global mat4 gTransformation\r\n:output vec2 vUv\r\nSHADER {\r\n  vUv = aTexCoord;\r\n  gl_Position = gTransformation * vec4(aPosition, 1.0);\r\n}\r\n"})",
                                                                  {3, 4}));
    // The test relies on kept nodes coming back in the order of the id list {3, 4}: index 0 is the
    // fragment stub and index 1 the vertex stub.
    std::vector<std::shared_ptr<Node>> kept = KeptNodes(root);
    ASSERT_EQ(kept.size(), 2u);
    auto fragment = std::dynamic_pointer_cast<StubNode>(kept[0]);
    auto vertex = std::dynamic_pointer_cast<StubNode>(kept[1]);
    ASSERT_TRUE(fragment && vertex);

    // The vertex stub is the first argument. The tint stub and the float reach the fragment stage
    // only through the slots wired while loading.
    std::shared_ptr<ShaderSource> source = ShaderBuilder::FromStubs(vertex, fragment);
    ASSERT_NE(source, nullptr);
    EXPECT_NE(source->fragmentSource.find("luminance"), std::string::npos)
        << "uber comes first in every stage";
    std::shared_ptr<ShaderProgram> program =
        TheDevice->CreateShaderFromSource(source->vertexSource.c_str(), source->fragmentSource.c_str());
    EXPECT_NE(program, nullptr) << source->fragmentSource;
    // An empty search text matches every message, so any error-level line fails the test.
    EXPECT_FALSE(capture.Contains(LogLevel::Error, "")) << capture.Lines().front().text;

    TheShaderLibrary = std::move(previous);
}
