#include "graph/NodeRegistry.h"
#include "graph/ValueNode.h"

// The constant value classes documents use directly.
LUMO_REGISTER_NODE_CLASS(FloatNode, "Float", StaticValueNode<float>)
LUMO_REGISTER_NODE_CLASS(Vec2Node, "Vec2", StaticValueNode<Vec2>)
LUMO_REGISTER_NODE_CLASS(Vec3Node, "Vec3", StaticValueNode<Vec3>)
LUMO_REGISTER_NODE_CLASS(Vec4Node, "Vec4", StaticValueNode<Vec4>)
LUMO_REGISTER_NODE_CLASS(MatrixNode, "Matrix", StaticValueNode<Matrix>)
