/*
 * Checks how a Drawable turns its move, rotate, scale, instances and shadow-centre slots into what
 * a walk uses, and which parts of a hierarchy get drawn. The transform tests call
 * ComputeTransforms on a GlobalShaderParameters record the test owns. Calling it again on the same
 * record stacks the next drawable onto the previous one's world, so a parent and its child can be
 * checked without drawing. The drawing tests use the RenderTest fixture: each one clears its
 * target and walks a drawable once. It then reads the pixels back and checks colours at given
 * positions and the count of covered pixels.
 */
#include "render/Drawable.h"

#include "gfx/GlobalShaderParameters.h"
#include "gfx/Texture.h"
#include "graph/Ghost.h"
#include "math/Matrix.h"
#include "nodes/FloatsToVec3Node.h"
#include "render/FluidPassHooks.h"
#include "render/Material.h"
#include "render/RenderFixture.h"
#include "render/RenderLimits.h"
#include "render/SolidMaterial.h"
#include "support/LogCapture.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

// π/2 radians. About z it turns +x into +y, as the T x R x S case below shows.
constexpr float QuarterTurn = 1.5707963267948966f;

// w is 1, so the matrix's translation counts; there is no divide by w, which is enough for the
// affine matrices used here.
Vec3 Origin(const Matrix& world) {
    Vec4 p = Transform(world, Vec4(0.0f, 0.0f, 0.0f, 1.0f));
    return Vec3(p.x, p.y, p.z);
}

// Absolute tolerance of 1e-6 per axis; what labels the failing check.
void ExpectNear(const Vec3& actual, const Vec3& expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-6f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-6f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-6f) << what;
}

// memcmp compares raw bits, which is stricter than ==. A result that is only numerically equal,
// for example -0 where +0 was expected, fails.
bool SameBits(const Matrix& a, const Matrix& b) {
    return std::memcmp(a.m, b.m, sizeof(a.m)) == 0;
}

// Default scale 0 means factor 1. The scale cases below show factors of 0.5, 1 and 2 for scales
// -1, 0 and 1.
std::shared_ptr<Drawable> Placed(const Vec3& move, const Vec3& rotate = Vec3(), float scale = 0.0f) {
    auto drawable = std::make_shared<Drawable>();
    drawable->move.DefaultNode()->SetValue(move);
    drawable->rotate.DefaultNode()->SetValue(rotate);
    drawable->scale.DefaultNode()->SetValue(scale);
    return drawable;
}

TEST(DrawableTransforms, LocalTransformComposesOntoTheWorld) {
    GlobalShaderParameters g;
    g.gWorld = Matrix::Translation(Vec3(1.0f, 2.0f, 3.0f));
    g.gCamera = Matrix::Translation(Vec3(0.0f, 0.0f, -5.0f));
    g.gProjection = Matrix::Scale(Vec3(2.0f, 3.0f, 4.0f));
    g.gSkylightCamera = Matrix::RotationAxis(0.3f, Vec3(0.0f, 1.0f, 0.0f));
    g.gSkylightProjection = Matrix::Scale(Vec3(0.1f, 0.1f, 0.1f));

    // Identity steps are skipped: the world matrix keeps its exact bits.
    GlobalShaderParameters unchanged = g;
    // Zero move, rotate and scale, on a record whose world and cameras are not identity.
    Placed(Vec3())->ComputeTransforms(unchanged);
    EXPECT_TRUE(SameBits(unchanged.gWorld, g.gWorld));
    // The derived matrices must equal the products built in this order, projection, then camera,
    // then world, bit for bit.
    EXPECT_TRUE(SameBits(unchanged.gView, Multiply(g.gCamera, g.gWorld)));
    EXPECT_TRUE(SameBits(unchanged.gTransformation, Multiply(g.gProjection, Multiply(g.gCamera, g.gWorld))));
    EXPECT_TRUE(SameBits(unchanged.gSkylightTransformation,
                         Multiply(g.gSkylightProjection, Multiply(g.gSkylightCamera, g.gWorld))));

    struct Case {
        const char* what;
        float scale;
        float factor;
    } scales[] = {{"-1 halves", -1.0f, 0.5f}, {"1 doubles", 1.0f, 2.0f}, {"0 keeps", 0.0f, 1.0f}};
    // With no move or rotation, the corner (1, 1, 1) lands at (factor, factor, factor).
    for (const Case& c : scales) {
        GlobalShaderParameters local;
        Placed(Vec3(), Vec3(), c.scale)->ComputeTransforms(local);
        Vec4 p = Transform(local.gWorld, Vec4(1.0f, 1.0f, 1.0f, 1.0f));
        ExpectNear(Vec3(p.x, p.y, p.z), Vec3(c.factor, c.factor, c.factor), c.what);
    }

    // Move, then rotate, then scale, onto the parent's world: T x R x S.
    GlobalShaderParameters local;
    // Trace: (1, 0, 0) scaled by 2 gives (2, 0, 0). The quarter turn makes that (0, 2, 0), and the
    // move gives (1, 2, 0).
    Placed(Vec3(1.0f, 0.0f, 0.0f), Vec3(0.0f, 0.0f, QuarterTurn), 1.0f)->ComputeTransforms(local);
    Vec4 p = Transform(local.gWorld, Vec4(1.0f, 0.0f, 0.0f, 1.0f));
    ExpectNear(Vec3(p.x, p.y, p.z), Vec3(1.0f, 2.0f, 0.0f), "T x R x S");

    // A NaN is not zero: it reaches the matrix instead of being skipped.
    GlobalShaderParameters broken;
    Placed(Vec3(std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f))->ComputeTransforms(broken);
    // m[3] is where an x move lands in this Matrix's layout, so a NaN move x shows up there.
    EXPECT_TRUE(std::isnan(broken.gWorld.m[3]));
}

TEST(DrawableTransforms, ChildOriginFollowsItsParent) {
    struct Case {
        const char* what;
        Vec3 parentRotate;
        Vec3 childOrigin;
    } cases[] = {
        {"moved parent", Vec3(), Vec3(1.0f, 1.0f, 0.0f)},
        {"moved and quarter-turned parent", Vec3(0.0f, 0.0f, QuarterTurn), Vec3(0.0f, 0.0f, 0.0f)},
    };
    for (const Case& c : cases) {
        GlobalShaderParameters g;
        // The second call reuses g, so the child composes onto the parent's world. With the turn,
        // the child's (0, 1, 0) becomes (-1, 0, 0), and adding the parent's (1, 0, 0) gives the
        // origin.
        Placed(Vec3(1.0f, 0.0f, 0.0f), c.parentRotate)->ComputeTransforms(g);
        Placed(Vec3(0.0f, 1.0f, 0.0f))->ComputeTransforms(g);
        ExpectNear(Origin(g.gWorld), c.childOrigin, c.what);
    }
}

// A drawable keeps its world matrix between walks until a message reaches it.
// A value read through a ghost can change without one (the ghost's copy hears
// of it, the drawable does not), so such a drawable computes it every time.
TEST(DrawableTransforms, KeptWorldMatrixFollowsEveryWayMoveChanges) {
    // Each call uses a fresh record, so a stale result can only come from what the drawable keeps
    // between walks.
    auto origin = [](Drawable& drawable) {
        GlobalShaderParameters g;
        drawable.ComputeTransforms(g);
        return Origin(g.gWorld);
    };
    auto drawable = Placed(Vec3(1.0f, 0.0f, 0.0f));
    ExpectNear(origin(*drawable), Vec3(1.0f, 0.0f, 0.0f), "first walk");
    drawable->move.DefaultNode()->SetValue(Vec3(2.0f, 0.0f, 0.0f));
    ExpectNear(origin(*drawable), Vec3(2.0f, 0.0f, 0.0f), "its default changed");

    auto place = std::make_shared<FloatsToVec3Node>();
    place->x.DefaultNode()->SetValue(3.0f);
    // Connecting replaces the default as the source of move; the result must change without any
    // call to the drawable.
    ASSERT_TRUE(drawable->move.Connect(place));
    ExpectNear(origin(*drawable), Vec3(3.0f, 0.0f, 0.0f), "reconnected");
    place->y.DefaultNode()->SetValue(4.0f);
    ExpectNear(origin(*drawable), Vec3(3.0f, 4.0f, 0.0f), "an input of its input changed");

    // Exposing x puts an "X" slot on a ghost of place. The ghost's own default for it then feeds
    // the value.
    place->x.SetGhostExposed(true);
    auto ghost = std::make_shared<Ghost>();
    ghost->originalSlot.Connect(place);
    // The cast yields null if the ghost has no "X" slot or the slot is not a float slot.
    auto* ghostX = dynamic_cast<ValueSlot<float>*>(ghost->FindSlot("X"));
    ASSERT_NE(ghostX, nullptr);
    ghostX->DefaultNode()->SetValue(5.0f);
    ASSERT_TRUE(drawable->move.Connect(ghost));
    ExpectNear(origin(*drawable), Vec3(5.0f, 4.0f, 0.0f), "through a ghost");
    ghostX->DefaultNode()->SetValue(6.0f);
    ExpectNear(origin(*drawable), Vec3(6.0f, 4.0f, 0.0f), "the ghost's exposed input changed");
}

// The count truncates toward zero. Anything below 1 gives 0, and that includes negatives and NaN.
// Anything above the limit gives the limit, and that includes infinity. For example, 2.9 gives 2
// and 65537 gives 65536.
TEST(DrawableTransforms, InstancesAreTruncated) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float value;
        int count;
    } cases[] = {{1.0f, 1},         {2.9f, 2},         {0.0f, 0},
                 {0.99f, 0},        {-1.5f, 0},        {nan, 0},
                 {65535.5f, 65535}, {65536.0f, 65536}, {65537.0f, RenderLimits::MaxInstances},
                 {1e9f, 65536},     {1e20f, 65536},    {std::numeric_limits<float>::infinity(), 65536}};
    // Ties the literal 65536 in the table to the limit, so changing the limit breaks the build
    // here first.
    static_assert(RenderLimits::MaxInstances == 65536);
    auto drawable = std::make_shared<Drawable>();
    // Read before any value is set, so this is the slot's own default.
    EXPECT_EQ(drawable->InstanceCount(), 1) << "the default is one instance";
    for (const Case& c : cases) {
        drawable->instances.DefaultNode()->SetValue(c.value);
        EXPECT_EQ(drawable->InstanceCount(), c.count) << c.value;
    }
}

// Each forcing drawable overwrites center with its origin in camera space, so the last one walked
// wins. Here 0.5 does not count as forcing.
TEST(DrawableTransforms, LastForcingDrawableCentresTheShadow) {
    GlobalShaderParameters g;
    g.gCamera = Matrix::Translation(Vec3(0.0f, 0.0f, -5.0f));
    auto first = Placed(Vec3(1.0f, 0.0f, 0.0f));
    auto second = Placed(Vec3(2.0f, 0.0f, 0.0f));
    auto child = Placed(Vec3(0.0f, 3.0f, 0.0f));
    auto quiet = Placed(Vec3(7.0f, 0.0f, 0.0f));
    for (auto& forcing : {first, second, child}) {
        forcing->forceShadowCenter.DefaultNode()->SetValue(1.0f);
    }
    quiet->forceShadowCenter.DefaultNode()->SetValue(0.5f);

    Vec3 center;
    first->CollectShadowCenter(g, center);
    second->CollectShadowCenter(g, center);
    quiet->CollectShadowCenter(g, center);
    // second's (2, 0, 0) through the camera's (0, 0, -5) move gives (2, 0, -5). quiet comes after
    // it but leaves center alone.
    ExpectNear(center, Vec3(2.0f, 0.0f, -5.0f), "the later top-level drawable, in camera space");

    ASSERT_TRUE(second->children.Connect(child));
    center = Vec3();
    second->CollectShadowCenter(g, center);
    // The child's (0, 3, 0) under second's move, then the camera: (2, 3, -5).
    ExpectNear(center, Vec3(2.0f, 3.0f, -5.0f), "a forcing child overrides its parent");
}

class DrawableDrawing : public RenderTest {
protected:
    // Only the slot for kind gets the pass; the other is connected to null, and that connect is
    // expected to succeed.
    static std::shared_ptr<Material> MaterialWith(PassKind kind, const std::shared_ptr<Pass>& pass) {
        auto material = std::make_shared<Material>();
        EXPECT_TRUE(material->solidPass.Connect(kind == PassKind::Solid ? pass : nullptr));
        EXPECT_TRUE(material->fluidPass.Connect(kind == PassKind::Fluid ? pass : nullptr));
        return material;
    }

    // Each call clears to black and lights straight down -z with white, then draws one walk of
    // kind and reads the target back.
    std::vector<uint32_t> Render(Drawable& drawable, PassKind kind) {
        target->Begin(0x000000);
        GlobalShaderParameters g;
        g.gSkylightDirection = Vec3(0.0f, 0.0f, -1.0f);
        g.gSkylightColor = Vec3(1.0f, 1.0f, 1.0f);
        drawable.Draw(g, kind);
        return target->Read();
    }
};

// A parent without a mesh, moved to (0.25, 0.25) and turned a quarter about Z,
// carries a child moved by (0.5, 0, 0): the child lands at (0.25, 0.75). Drawn
// with the engine's solid material, so the stubs' matrix convention is tested
// with the rotation's direction too (a transposed rotation would put it at
// (0.25, -0.25)).
TEST_F(DrawableDrawing, QuarterTurnedParentPlacesItsChild) {
    auto solid = std::make_shared<SolidMaterial>();
    // White colour, so a lit pixel reads 0xFFFFFFFF.
    solid->FindSlot("color")->Connect(Value(Vec3(1.0f, 1.0f, 1.0f)));
    auto parent = Placed(Vec3(0.25f, 0.25f, 0.0f), Vec3(0.0f, 0.0f, QuarterTurn));
    auto child = Placed(Vec3(0.5f, 0.0f, 0.0f));
    ASSERT_TRUE(child->mesh.Connect(Square(0.0f, 0.0f, 0.125f)));
    ASSERT_TRUE(child->material.Connect(solid));
    ASSERT_TRUE(parent->children.Connect(child));

    std::vector<uint32_t> pixels = Render(*parent, PassKind::Solid);
    // Trace: the child's (0.5, 0, 0) turned a quarter is (0, 0.5, 0); the parent's move adds
    // (0.25, 0.25) to give (0.25, 0.75).
    EXPECT_EQ(PixelAt(pixels, 0.25f, 0.75f), 0xFFFFFFFFu);
    EXPECT_EQ(Covered(pixels), 4 * 4);
    EXPECT_EQ(PixelAt(pixels, 0.75f, 0.25f), 0xFF000000u) << "the parent's turn was not applied";
    EXPECT_EQ(PixelAt(pixels, 0.25f, -0.25f), 0xFF000000u) << "the turn went the wrong way";
}

// Which parts of a hierarchy a walk draws. The parent covers a quarter of the
// target on the left, its child one on the right.
TEST_F(DrawableDrawing, ChildRulesForMissingPassesProgramsAndMeshes) {
    // Red for the parent and green for the child; the checks compare against 0xFFFF0000 and
    // 0xFF00FF00.
    auto childPass = TintPass(Vec3(0.0f, 1.0f, 0.0f));
    auto parentPass = TintPass(Vec3(1.0f, 0.0f, 0.0f));
    auto noProgram = std::make_shared<Pass>(); // no stubs, so never a program
    // A mesh node with no mesh in it.
    auto emptyMesh = std::make_shared<StaticMeshNode>();

    struct Case {
        const char* what;
        std::shared_ptr<Pass> parentPass; // the parent's pass for the kind
        bool parentMesh;
        bool parentDrawn;
        bool childDrawn;
    } cases[] = {
        {"both drawn", parentPass, true, true, true},
        {"no pass of the kind skips the children", nullptr, true, false, false},
        {"a pass without a program still draws the children", noProgram, true, false, true},
        {"a mesh node without a mesh still draws the children", parentPass, false, false, true},
    };
    // Every case runs for both kinds, so the rules must hold for solid and fluid walks alike.
    for (PassKind kind : {PassKind::Solid, PassKind::Fluid}) {
        for (const Case& c : cases) {
            auto parent = std::make_shared<Drawable>();
            parent->mesh.Connect(c.parentMesh ? Square(-0.5f, 0.0f, 0.5f) : emptyMesh);
            parent->material.Connect(MaterialWith(kind, c.parentPass));
            auto child = std::make_shared<Drawable>();
            child->mesh.Connect(Square(0.5f, 0.0f, 0.5f));
            child->material.Connect(MaterialWith(kind, childPass));
            ASSERT_TRUE(parent->children.Connect(child));

            std::vector<uint32_t> pixels = Render(*parent, kind);
            EXPECT_EQ(PixelAt(pixels, -0.5f, 0.0f) == 0xFFFF0000u, c.parentDrawn) << c.what;
            EXPECT_EQ(PixelAt(pixels, 0.5f, 0.0f) == 0xFF00FF00u, c.childDrawn) << c.what;
            // Each drawn square covers a quarter of the target. Adding the two bools counts 0, 1
            // or 2 squares.
            EXPECT_EQ(Covered(pixels), (c.parentDrawn + c.childDrawn) * TargetSize * TargetSize / 4)
                << c.what;
        }
    }
}

// Publishes one texture as the fluid's dye, as a fluid simulation does for a
// pass that names it as "Fluid source".
class DyePublisher : public FluidPassHooks {
public:
    // Replaces the record's dye with this publisher's texture. The bind hooks do nothing because
    // nothing here simulates.
    void PublishTextures(GlobalShaderParameters& globals) override { globals.gFluidColor = dye; }
    void BindColorTarget() override {}
    void BindVelocityTarget() override {}

    std::shared_ptr<Texture> dye;
};

// What a drawable's pass writes into the record (a fluid source's textures)
// reaches that drawable's subtree, as the record a parent hands down; its
// siblings and the caller's record keep what the caller gave. Each square
// shows the dye it samples.
TEST_F(DrawableDrawing, PublishedFluidTexturesReachTheSubtreeOnly) {
    const uint8_t red[4] = {0, 0, 255, 255}; // blue, green, red, alpha
    const uint8_t green[4] = {0, 255, 0, 255};
    // A 1x1 texture, so sampling it anywhere gives its one colour.
    auto callersDye = TheDevice->CreateTexture(1, 1, TextureFormat::RGBA8, red, false, false, false);
    auto fluid = std::make_shared<DyePublisher>();
    fluid->dye = TheDevice->CreateTexture(1, 1, TextureFormat::RGBA8, green, false, false, false);
    auto dyeReader = [] {
        auto pass = std::make_shared<Pass>();
        pass->faceMode.DefaultNode()->SetValue(0.5f);
        pass->vertexShader.Connect(Stub(PlainVertex));
        // Samples the centre of gFluidColor, so each square shows whichever dye its record holds
        // at draw time.
        pass->fragmentShader.Connect(Stub(":name \"dye-reader\"\n"
                                          ":global sampler2D gFluidColor\n"
                                          ":output vec4 GBufferTargetA\n"
                                          "SHADER {\n"
                                          "  GBufferTargetA = texture(gFluidColor, vec2(0.5));\n"
                                          "}\n"));
        return pass;
    };
    auto publishing = dyeReader();
    // Only this pass names a fluid source; every other square uses reading.
    ASSERT_TRUE(publishing->fluidSource.Connect(fluid));
    auto reading = dyeReader();
    auto placed = [&](float x, float y, const std::shared_ptr<Pass>& pass) {
        auto drawable = std::make_shared<Drawable>();
        drawable->mesh.Connect(Square(x, y, 0.25f));
        drawable->material.Connect(MaterialWith(PassKind::Solid, pass));
        return drawable;
    };
    auto root = std::make_shared<Drawable>();
    auto source = placed(-0.5f, 0.5f, publishing);
    auto child = placed(-0.5f, -0.5f, reading);
    auto grandchild = placed(0.0f, -0.5f, reading);
    auto sibling = placed(0.5f, 0.5f, reading);
    auto later = placed(0.5f, -0.5f, reading);
    // The tree is root, then source, then child, then grandchild. root also holds sibling. later
    // is walked on its own afterwards.
    ASSERT_TRUE(child->children.Connect(grandchild));
    ASSERT_TRUE(source->children.Connect(child));
    ASSERT_TRUE(root->children.Connect(source));
    ASSERT_TRUE(root->children.Connect(sibling));

    target->Begin(0x000000);
    GlobalShaderParameters g;
    g.gFluidColor = callersDye;
    root->Draw(g, PassKind::Solid);
    // later gets the same record g. If root's walk had left the published dye in g, later would
    // come out green.
    later->Draw(g, PassKind::Solid);
    std::vector<uint32_t> pixels = target->Read();
    EXPECT_EQ(PixelAt(pixels, -0.5f, 0.5f), 0xFF00FF00u) << "the publishing drawable";
    EXPECT_EQ(PixelAt(pixels, -0.5f, -0.5f), 0xFF00FF00u) << "its child";
    EXPECT_EQ(PixelAt(pixels, 0.0f, -0.5f), 0xFF00FF00u) << "its grandchild";
    EXPECT_EQ(PixelAt(pixels, 0.5f, 0.5f), 0xFFFF0000u) << "its sibling";
    EXPECT_EQ(PixelAt(pixels, 0.5f, -0.5f), 0xFFFF0000u) << "a later walk";
    // The caller's record must still point at its own texture after the walk.
    EXPECT_EQ(g.gFluidColor, callersDye);
}

// Instance i of the test vertex stub is moved i units right: "Instances" 2.9
// draws the square twice, 0 not at all.
TEST_F(DrawableDrawing, InstancesReachTheDraw) {
    auto drawable = std::make_shared<Drawable>();
    drawable->mesh.Connect(Square(-0.5f, 0.0f, 0.5f));
    drawable->material.Connect(MaterialWith(PassKind::Solid, TintPass(Vec3(1.0f, 1.0f, 1.0f))));
    struct Case {
        float instances;
        int covered;
    } cases[] = {{2.9f, TargetSize * TargetSize / 2}, {1.0f, TargetSize * TargetSize / 4}, {0.0f, 0}};
    for (const Case& c : cases) {
        drawable->instances.DefaultNode()->SetValue(c.instances);
        EXPECT_EQ(Covered(Render(*drawable, PassKind::Solid)), c.covered) << c.instances;
    }
}

// More "Instances" than the limit draw the limit (counted by the GL), with
// one Warning naming the drawable however often it is drawn.
TEST_F(DrawableDrawing, InstancesOverTheLimitAreClampedWithOneWarning) {
    auto drawable = std::make_shared<Drawable>();
    // The warning names the drawable by this name.
    drawable->SetName("Swarm");
    drawable->mesh.Connect(Square(-0.5f, 0.0f, 0.5f));
    drawable->material.Connect(MaterialWith(PassKind::Solid, TintPass(Vec3(1.0f, 1.0f, 1.0f))));
    drawable->instances.DefaultNode()->SetValue(1e9f);
    LogCapture log;
    GLuint query = 0;
    glGenQueries(1, &query);
    // The query counts every primitive the GL generates, including those off the target: two
    // triangles per square instance.
    glBeginQuery(GL_PRIMITIVES_GENERATED, query);
    std::vector<uint32_t> pixels = Render(*drawable, PassKind::Solid);
    glEndQuery(GL_PRIMITIVES_GENERATED);
    GLuint primitives = 0;
    glGetQueryObjectuiv(query, GL_QUERY_RESULT, &primitives);
    glDeleteQueries(1, &query);
    EXPECT_EQ(primitives, 2u * RenderLimits::MaxInstances);
    // Instance 2 and later sit at 1.5 or beyond, outside the target.
    EXPECT_EQ(Covered(pixels), TargetSize * TargetSize / 2) << "instances 0 and 1 are on the target";

    // A second draw of the same drawable must not warn again.
    Render(*drawable, PassKind::Solid);
    EXPECT_EQ(log.Count("\"Instances\""), 1u);
    EXPECT_TRUE(log.Contains(LogLevel::Warning,
                             "Drawable \"Swarm\": \"Instances\" 1e+09 is more than 65536; 65536 instances"));
}

} // namespace
