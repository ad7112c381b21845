#pragma once

#include "graph/ValueNode.h"

// The production's beat time. Every instance is a member of TimeCallbacks from
// the end of its construction to the start of its destruction, so the frame
// loop writes the frame's beat time into each one that exists.
class GlobalTimeNode : public StaticValueNode<float> {
public:
    GlobalTimeNode();
    ~GlobalTimeNode() override;

    // The time callback: target is a GlobalTimeNode. Sends ValueChanged to the
    // dependants only when the beat time differs from the stored one.
    static void SetGlobalTime(void* target, float beatTime);
};
