#pragma once

#include "nodes/OperatorNode.h"

// Builds a Vec3 from the floats "X", "Y", "Z".
class FloatsToVec3Node : public OperatorNode<Vec3> {
public:
    void Operate() override;

    ValueSlot<float> x{this, "X", {.meaning = "x of the vector"}};
    ValueSlot<float> y{this, "Y", {.meaning = "y of the vector"}};
    ValueSlot<float> z{this, "Z", {.meaning = "z of the vector"}};
};
