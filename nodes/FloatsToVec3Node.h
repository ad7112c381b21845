#pragma once

#include "nodes/OperatorNode.h"

// Builds a Vec3 from the floats "X", "Y", "Z".
class FloatsToVec3Node : public OperatorNode<Vec3> {
public:
    void Operate() override;

    ValueSlot<float> x{this, "X"};
    ValueSlot<float> y{this, "Y"};
    ValueSlot<float> z{this, "Z"};
};
