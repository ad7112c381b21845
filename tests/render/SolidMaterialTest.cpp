#include "render/SolidMaterial.h"

#include "gfx/GlobalShaderParameters.h"
#include "gfx/Texture.h"
#include "graph/NodeRegistry.h"
#include "math/Matrix.h"
#include "render/Drawable.h"
#include "render/Material.h"
#include "render/RenderFixture.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

const std::vector<std::string> SolidParameters = {"color", "specular", "shininess", "emissive",
                                                  "diffuseTexture"};

std::vector<std::string> InputNames(const Node& node) {
    std::vector<std::string> names;
    for (const Slot* slot : node.GetInputs()) {
        names.push_back(slot->GetName());
    }
    return names;
}

class SolidMaterialTest : public RenderTest {
protected:
    // A drawable showing the whole target with a new solid material.
    void SetUp() override {
        RenderTest::SetUp();
        solid = std::make_shared<SolidMaterial>();
        drawable = std::make_shared<Drawable>();
        ASSERT_TRUE(drawable->material.Connect(solid));
        ASSERT_TRUE(drawable->mesh.Connect(Square(0.0f, 0.0f, 1.0f)));
    }

    template <typename T> void SetParameter(const std::string& name, const T& value) {
        ASSERT_NE(solid->FindSlot(name), nullptr) << name;
        ASSERT_TRUE(solid->FindSlot(name)->Connect(Value(value))) << name;
    }

    std::vector<uint32_t> Render(GlobalShaderParameters& g) {
        target->Begin(0x000000);
        drawable->Draw(g, PassKind::Solid);
        return target->Read();
    }

    std::shared_ptr<SolidMaterial> solid;
    std::shared_ptr<Drawable> drawable;
};

TEST_F(SolidMaterialTest, OffersExactlyTheFragmentStubParameters) {
    EXPECT_EQ(InputNames(*solid), SolidParameters);
    for (const std::string& name : SolidParameters) {
        EXPECT_EQ(solid->FindSlot(name), solid->GetFragmentStub()->GetParamSlot(name)) << name;
    }
    EXPECT_EQ(solid->GetTraversed(), solid->GetInputs());
    EXPECT_EQ(solid->FindSlot(""), nullptr);
    EXPECT_EQ(solid->FindSlot("Source"), nullptr);

    // The library text gains a parameter: the material offers it, and the
    // slots it had keep their objects and connections.
    Slot* color = solid->FindSlot("color");
    auto red = Value(Vec3(1.0f, 0.0f, 0.0f));
    ASSERT_TRUE(color->Connect(red));
    std::string text = TheShaderLibrary->Get(SolidMaterial::FragmentStubKey)->GetSource();
    size_t afterName = text.find('\n') + 1;
    TheShaderLibrary->Set(SolidMaterial::FragmentStubKey,
                          text.substr(0, afterName) + ":param float rim\n" + text.substr(afterName));

    std::vector<std::string> expected = {"rim"};
    expected.insert(expected.end(), SolidParameters.begin(), SolidParameters.end());
    EXPECT_EQ(InputNames(*solid), expected);
    EXPECT_EQ(solid->FindSlot("color"), color);
    EXPECT_EQ(color->GetNode(), red);
    EXPECT_NE(solid->GetPass()->GetSource()->fragmentSource.find("#define rim "), std::string::npos)
        << "the private pass follows the library text";

    // And loses it again.
    TheShaderLibrary->Set(SolidMaterial::FragmentStubKey, text);
    EXPECT_EQ(InputNames(*solid), SolidParameters);
    EXPECT_EQ(solid->FindSlot("rim"), nullptr);
}

TEST_F(SolidMaterialTest, ReadsAsItsPrivateMaterial) {
    const NodeClass* nodeClass = NodeRegistry::Instance().FindByName("Solid Material");
    ASSERT_NE(nodeClass, nullptr);
    std::shared_ptr<Node> created = nodeClass->Create();
    ASSERT_TRUE(std::dynamic_pointer_cast<SolidMaterial>(created));

    EXPECT_EQ(drawable->material.GetConnectedNode(), solid);
    auto material = std::dynamic_pointer_cast<Material>(drawable->material.GetNode());
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material, solid->GetMaterial());
    EXPECT_EQ(material->GetPass(PassKind::Solid), solid->GetPass());
    // No engine shadow pass exists yet, and nothing else is connected.
    EXPECT_EQ(material->GetPass(PassKind::Shadow), nullptr);
    EXPECT_EQ(material->GetPass(PassKind::ZPostpass), nullptr);
    EXPECT_EQ(material->GetPass(PassKind::Fluid), nullptr);
    EXPECT_EQ(material->GetPass(static_cast<PassKind>(7)), nullptr);

    std::shared_ptr<Pass> pass = solid->GetPass();
    EXPECT_TRUE(pass->renderState.depthTest);
    EXPECT_EQ(pass->blending.GetValue(), 1.0f);
    EXPECT_EQ(pass->faceMode.GetValue(), 0.0f);
}

// Colours as the solid stub computes them without a shadow map:
// albedo x skylight colour x (ambient + max(0, N.L)) + albedo x emissive.
TEST_F(SolidMaterialTest, LitColoursWithoutAShadowMap) {
    SetParameter("color", Vec3(1.0f, 0.5f, 0.25f));
    struct Case {
        const char* what;
        Vec3 direction;
        float emissive;
        float light; // the factor on the albedo
    } cases[] = {
        {"light straight on", Vec3(0.0f, 0.0f, -1.0f), 0.0f, 0.5f * (0.2f + 1.0f)},
        {"light at 60 degrees, not normalised", Vec3(0.0f, -3.4641016f, -2.0f), 0.0f, 0.5f * (0.2f + 0.5f)},
        {"light from behind", Vec3(0.0f, 0.0f, 1.0f), 0.0f, 0.5f * 0.2f},
        {"no direction", Vec3(0.0f, 0.0f, 0.0f), 0.0f, 0.5f * 0.2f},
        {"emissive", Vec3(0.0f, 0.0f, 1.0f), 1.0f, 0.5f * 0.2f + 1.0f},
    };
    auto emissive = Value(0.0f);
    ASSERT_TRUE(solid->FindSlot("emissive")->Connect(emissive));
    for (const Case& c : cases) {
        emissive->SetValue(c.emissive);
        GlobalShaderParameters g;
        g.gSkylightDirection = c.direction;
        g.gSkylightColor = Vec3(0.5f, 0.5f, 0.5f);
        g.gSkylightAmbient = 0.2f;
        std::vector<uint32_t> pixels = Render(g);
        ASSERT_TRUE(solid->GetPass()->HasProgram()) << c.what;
        uint32_t pixel = PixelAt(pixels, 0.1f, 0.1f);
        EXPECT_NEAR(Red(pixel), std::min(255.0f, 255.0f * c.light), 2.0f) << c.what;
        EXPECT_NEAR(Green(pixel), std::min(255.0f, 127.5f * c.light), 2.0f) << c.what;
        EXPECT_NEAR(Blue(pixel), std::min(255.0f, 63.75f * c.light), 2.0f) << c.what;
    }
}

// The shadow term compares the point's depth through gSkylightTransformation
// with the map: a map at depth 0 shades the square (ambient only), one at
// depth 1 leaves it lit.
TEST_F(SolidMaterialTest, ShadowMapDarkensOccludedPoints) {
    SetParameter("color", Vec3(1.0f, 1.0f, 1.0f));
    struct Case {
        float mapDepth;
        int red;
    } cases[] = {{0.0f, 51}, {1.0f, 255}};
    for (const Case& c : cases) {
        std::vector<float> depths(16, c.mapDepth);
        GlobalShaderParameters g;
        g.gSkylightTexture =
            TheDevice->CreateTexture(4, 4, TextureFormat::Depth, depths.data(), false, false, false);
        g.gSkylightDirection = Vec3(0.0f, 0.0f, -1.0f);
        g.gSkylightColor = Vec3(1.0f, 1.0f, 1.0f);
        g.gSkylightAmbient = 0.2f;
        g.gSkylightSampleSpread = 1.0f;
        g.gSkylightTextureSizeRecip = 0.25f;
        uint32_t pixel = PixelAt(Render(g), 0.1f, 0.1f);
        EXPECT_NEAR(Red(pixel), c.red, 2) << c.mapDepth;
    }
}

// Engine matrices are uploaded row by row into column-major mat4s, so the
// stubs multiply vectors from the left. With a view that moves by 0.5 and a
// projection that halves, a square at the origin lands at x = 0.25
// (projection after view); the other order would put it at 0.5, and
// multiplying from the right would leave it near the centre.
TEST_F(SolidMaterialTest, MatricesApplyInTheEngineOrder) {
    SetParameter("color", Vec3(1.0f, 1.0f, 1.0f));
    ASSERT_TRUE(drawable->mesh.Connect(Square(0.0f, 0.0f, 0.25f)));
    GlobalShaderParameters g;
    g.gSkylightDirection = Vec3(0.0f, 0.0f, -1.0f);
    g.gSkylightColor = Vec3(1.0f, 1.0f, 1.0f);
    g.gCamera = Matrix::Translation(Vec3(0.5f, 0.0f, 0.0f));
    g.gProjection = Matrix::Scale(Vec3(0.5f, 0.5f, 1.0f));
    std::vector<uint32_t> pixels = Render(g);
    EXPECT_EQ(PixelAt(pixels, 0.25f, 0.0f), 0xFFFFFFFFu);
    EXPECT_EQ(PixelAt(pixels, 0.55f, 0.0f), 0xFF000000u);
    EXPECT_EQ(PixelAt(pixels, 0.0f, 0.0f), 0xFF000000u);
    EXPECT_EQ(Covered(pixels), 4 * 4) << "a square of 0.25 x 0.25 in clip space";
}

// Each of the three library stubs the solid pass needs: without it, one Error
// names the key, the material has no solid pass, and drawing does nothing.
TEST_F(SolidMaterialTest, MissingLibraryStubIsOneErrorAndNoPass) {
    ShaderLibrary full;
    LoadShaderFolder(std::string(LUMO_SOURCE_DIR) + "/engine/main/", full);
    for (const char* key : {"uber", SolidMaterial::VertexStubKey, SolidMaterial::FragmentStubKey}) {
        TheShaderLibrary = std::make_unique<ShaderLibrary>();
        for (const auto& [name, stub] : full.GetStubs()) {
            if (name != key) {
                TheShaderLibrary->Set(name, stub->GetSource());
            }
        }
        LogCapture capture;
        auto broken = std::make_shared<SolidMaterial>();
        size_t errors = 0;
        std::string errorLines;
        for (const LogCapture::Line& line : capture.Lines()) {
            if (line.level == LogLevel::Error) {
                ++errors;
                errorLines += line.text + "\n";
            }
        }
        EXPECT_EQ(errors, 1u) << key << ":\n" << errorLines;
        EXPECT_TRUE(capture.Contains(LogLevel::Error, "\"" + std::string(key) + "\"")) << key;
        EXPECT_EQ(broken->GetMaterial()->GetPass(PassKind::Solid), nullptr) << key;
        if (std::string(key) != SolidMaterial::FragmentStubKey) {
            EXPECT_EQ(InputNames(*broken), SolidParameters) << key;
        }

        ASSERT_TRUE(drawable->material.Connect(broken));
        GlobalShaderParameters g;
        EXPECT_EQ(Covered(Render(g)), 0) << key;
    }
    drawable->material.Connect(nullptr);
}

} // namespace
