#pragma once

#include "nodes/OperatorNode.h"

// B × A + C in single precision, rounded after the product and after the sum.
// Unconnected it yields 1 (A and B default to 1, C to 0).
class MaddNode : public OperatorNode<float> {
public:
    MaddNode();

    void Operate() override;

    ValueSlot<float> a{this, "A", {.meaning = "multiplied by B"}};
    ValueSlot<float> b{this, "B", {.meaning = "the factor"}};
    ValueSlot<float> c{this, "C", {.meaning = "added: the result is B × A + C"}};
};
