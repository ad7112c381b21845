// The "value" of the constant nodes. Only these four classes read it: a
// "Matrix" constant always holds the identity, and classes derived from the
// constants (the time nodes) have no "value" in documents. A constant without
// "value" keeps its initial value silently: a node object may give only its
// "node" and "id".

#include "document/JsonFields.h"
#include "document/NodeFieldReaders.h"
#include "graph/ValueNode.h"

namespace {

template <typename T> void ReadConstantValue(const JsonFields& object, const std::shared_ptr<Node>& node) {
    auto* constant = dynamic_cast<StaticValueNode<T>*>(node.get());
    T value{};
    if (constant && object.Read("value", value, JsonFields::Need::Optional)) {
        constant->SetValue(value);
    }
}

} // namespace

LUMO_REGISTER_NODE_FIELD_READER(FloatNode, "Float", ReadConstantValue<float>, "value")
LUMO_REGISTER_NODE_FIELD_READER(Vec2Node, "Vec2", ReadConstantValue<Vec2>, "value")
LUMO_REGISTER_NODE_FIELD_READER(Vec3Node, "Vec3", ReadConstantValue<Vec3>, "value")
LUMO_REGISTER_NODE_FIELD_READER(Vec4Node, "Vec4", ReadConstantValue<Vec4>, "value")
