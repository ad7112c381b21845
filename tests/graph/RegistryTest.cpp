#include "graph/Document.h"
#include "graph/NodeRegistry.h"
#include "graph/PropertiesNode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace {
class UnregisteredNode : public Node {};
} // namespace

TEST(NodeRegistry, FindsClassesByExactName) {
    const NodeRegistry& registry = NodeRegistry::Instance();
    for (const char* name : {"Graph", "Document", "Properties", "Float", "Vec2", "Vec3", "Vec4", "Matrix"}) {
        const NodeClass* nodeClass = registry.FindByName(name);
        ASSERT_NE(nodeClass, nullptr) << name;
        EXPECT_EQ(nodeClass->GetName(), name);
    }
    EXPECT_EQ(registry.FindByName("graph"), nullptr);
    EXPECT_EQ(registry.FindByName("Graph "), nullptr);
}

TEST(NodeRegistry, CreateGivesOwnedNodesOfTheExactClass) {
    const NodeRegistry& registry = NodeRegistry::Instance();
    std::shared_ptr<Node> properties = registry.FindByName("Properties")->Create();
    ASSERT_TRUE(std::dynamic_pointer_cast<PropertiesNode>(properties));
    EXPECT_EQ(properties->Resolve(), properties);
    EXPECT_EQ(&registry.FindByType(*properties), registry.FindByName("Properties"));
    EXPECT_EQ(std::static_pointer_cast<PropertiesNode>(properties)->bpm.GetValue(), 135.0f);

    std::shared_ptr<Node> document = registry.FindByName("Document")->Create();
    EXPECT_NE(document->FindSlot("graphs"), nullptr);
    EXPECT_NE(document->FindSlot("movie"), nullptr);
    EXPECT_NE(document->FindSlot("properties"), nullptr);
    EXPECT_TRUE(document->FindSlot("properties")->Connect(properties));
    EXPECT_FALSE(document->FindSlot("movie")->Connect(properties));
    // The movie slot knows its class by the registered name, from a floor
    // below the timeline.
    EXPECT_TRUE(document->FindSlot("movie")->Connect(registry.FindByName("Movie")->Create()));

    UnregisteredNode unregistered;
    EXPECT_THROW(registry.FindByType(unregistered), std::out_of_range);
    EXPECT_EQ(registry.TryFindByType(unregistered), nullptr);
}

// Every engine class, whatever floor it lives on, registers under its display
// name: a class whose registration is dropped from the build would leave
// documents naming it unloadable.
TEST(NodeRegistry, HoldsEveryEngineClass) {
    const char* names[] = {
        "Global Time",    "Scene Time",     "Scene",        "Graph",          "Texture",  "Texture file",
        "Properties",     "Drawable",       "Material",     "Solid Material", "Document", "Cube",
        "Geosphere",      "HalfCube",       "Plane",        "PolarSphere",    "Clip",     "Float To Float",
        "Floats To Vec3", "Floats To Vec4", "MAdd",         "Static Mesh",    "Pass",     "Movie",
        "Stub",           "Float",          "Matrix",       "Vec2",           "Vec3",     "Vec4",
        "Fluid",          "Camera",         "Float Spline",
    };
    const NodeRegistry& registry = NodeRegistry::Instance();
    const std::vector<std::string> listed = registry.ClassNames();
    for (const char* name : names) {
        const NodeClass* nodeClass = registry.FindByName(name);
        ASSERT_NE(nodeClass, nullptr) << name;
        EXPECT_EQ(nodeClass->GetName(), name);
        EXPECT_TRUE(std::binary_search(listed.begin(), listed.end(), std::string(name))) << name;
    }
    // The listing and the lookups agree on every class, the suite's own test
    // classes included: each listed name is found, once, and its nodes map
    // back to it.
    EXPECT_EQ(listed.size(), registry.Size());
    EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end()));
    EXPECT_EQ(std::adjacent_find(listed.begin(), listed.end()), listed.end());
    for (const std::string& name : listed) {
        const NodeClass* nodeClass = registry.FindByName(name);
        ASSERT_NE(nodeClass, nullptr) << name;
        EXPECT_EQ(nodeClass->GetName(), name);
        EXPECT_EQ(&registry.FindByType(*nodeClass->Create()), nodeClass) << name;
    }
}
