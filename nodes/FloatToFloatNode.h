#pragma once

#include "nodes/OperatorNode.h"

// Passes the float "X" through unchanged.
class FloatToFloatNode : public OperatorNode<float> {
public:
    void Operate() override;

    ValueSlot<float> x{this, "X", {.meaning = "the value passed on"}};
};
