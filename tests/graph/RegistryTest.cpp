#include "graph/Document.h"
#include "graph/NodeRegistry.h"
#include "graph/PropertiesNode.h"

#include <gtest/gtest.h>

#include <stdexcept>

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
