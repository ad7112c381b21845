#pragma once

#include "nodes/OperatorNode.h"

// Builds a Vec4 from the floats "X", "Y", "Z", "W".
class FloatsToVec4Node : public OperatorNode<Vec4> {
public:
    void Operate() override;

    ValueSlot<float> x{this, "X"};
    ValueSlot<float> y{this, "Y"};
    ValueSlot<float> z{this, "Z"};
    ValueSlot<float> w{this, "W"};
};
