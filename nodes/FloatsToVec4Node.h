#pragma once

#include "nodes/OperatorNode.h"

// Builds a Vec4 from the floats "X", "Y", "Z", "W".
class FloatsToVec4Node : public OperatorNode<Vec4> {
public:
    void Operate() override;

    ValueSlot<float> x{this, "X", {.meaning = "x of the vector"}};
    ValueSlot<float> y{this, "Y", {.meaning = "y of the vector"}};
    ValueSlot<float> z{this, "Z", {.meaning = "z of the vector"}};
    ValueSlot<float> w{this, "W", {.meaning = "w of the vector"}};
};
