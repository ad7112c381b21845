#include "nodes/FloatsToVec4Node.h"

#include "graph/NodeRegistry.h"

LUMO_REGISTER_NODE_CLASS(FloatsToVec4Node, "Floats To Vec4", FloatsToVec4Node)

void FloatsToVec4Node::Operate() {
    // Inputs are read last to first; reading an operator input evaluates it,
    // so the order is the order upstream operators run in.
    float wValue = w.GetValue();
    float zValue = z.GetValue();
    float yValue = y.GetValue();
    float xValue = x.GetValue();
    result = Vec4(xValue, yValue, zValue, wValue);
}
