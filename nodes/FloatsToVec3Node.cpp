#include "nodes/FloatsToVec3Node.h"

#include "graph/NodeRegistry.h"

LUMO_REGISTER_NODE_CLASS(FloatsToVec3Node, "Floats To Vec3", FloatsToVec3Node)

void FloatsToVec3Node::Operate() {
    // Inputs are read last to first; reading an operator input evaluates it,
    // so the order is the order upstream operators run in.
    float zValue = z.GetValue();
    float yValue = y.GetValue();
    float xValue = x.GetValue();
    result = Vec3(xValue, yValue, zValue);
}
