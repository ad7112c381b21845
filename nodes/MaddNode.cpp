#include "nodes/MaddNode.h"

#include "graph/NodeRegistry.h"

LUMO_REGISTER_NODE_CLASS(MaddNode, "MAdd", MaddNode)

MaddNode::MaddNode() {
    a.SetDefault(1.0f);
    b.SetDefault(1.0f);
    c.SetDefault(0.0f);
    result = 1.0f;
}

void MaddNode::Operate() {
    float bValue = b.GetValue();
    float aValue = a.GetValue();
    float cValue = c.GetValue();
    // Results must match bit for bit: the product is rounded before the sum.
    // The build passes -ffp-contract=off so this never becomes a fused
    // multiply-add, which would skip that rounding.
    result = bValue * aValue + cValue;
}
