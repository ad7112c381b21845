#pragma once

#include "graph/ValueSlot.h"

// The slot of a float, vector or matrix stub parameter: besides value nodes of
// its type it admits another stub node, whose result then feeds the parameter.
template <typename T> class ValueStubSlot : public ValueSlot<T> {
public:
    using ValueSlot<T>::ValueSlot;

    bool AcceptsNode(const std::shared_ptr<Node>& node) override;
};
