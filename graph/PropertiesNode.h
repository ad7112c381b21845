#pragma once

#include "graph/ValueSlot.h"

// Document-wide settings: the tempo in beats per minute.
class PropertiesNode : public Node {
public:
    static constexpr float DefaultBpm = 135.0f;

    PropertiesNode() { bpm.SetDefault(DefaultBpm); }

    ValueSlot<float> bpm{this, "BPM", {.meaning = "tempo in beats per minute; must be above 0"}};
};
