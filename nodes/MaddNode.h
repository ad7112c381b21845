#pragma once

#include "nodes/OperatorNode.h"

// B × A + C in single precision, rounded after the product and after the sum.
// Unconnected it yields 1 (A and B default to 1, C to 0).
class MaddNode : public OperatorNode<float> {
public:
    MaddNode();

    void Operate() override;

    ValueSlot<float> a{this, "A"};
    ValueSlot<float> b{this, "B"};
    ValueSlot<float> c{this, "C"};
};
