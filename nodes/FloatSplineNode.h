#pragma once

#include "graph/ValueNode.h"
#include "graph/ValueSlot.h"
#include "nodes/NodeLimits.h"
#include "nodes/SceneTimeNode.h"
#include "nodes/SplineComponentTable.h"
#include "nodes/SplineFloatComponent.h"

#include <cstddef>
#include <memory>

// Keyframe animation on scene time: a base curve with three beat effects on
// top, a noise wobble, decaying beat spikes and a stepped (quantized) curve.
// Each effect's strength or period is itself a keyed component.
//
// The "Time" slot is private: it always reads the spline's own scene time
// node, which the scene that reaches the spline sets before it renders.
class FloatSplineNode : public ValueNode<float> {
public:
    // Keys per component beyond this are refused: far more than any curve
    // needs, and it bounds the cost of a bad document.
    static constexpr size_t MaxKeysPerComponent = NodeLimits::MaxKeysPerComponent;

    FloatSplineNode();

    // Inserts a key in component (SplineComponentNumber) after every key with
    // a time <= time and returns its index. Returns -1 and logs, adding
    // nothing, for an unknown component, a time or value that is not finite,
    // or a full component.
    int AddKey(int component, float time, float value);
    // Flag setters ignore an index outside the component's keys; an unknown
    // component is logged and ignored.
    void SetAutotangent(int component, int index, bool flag);
    void SetBreakpoint(int component, int index, bool flag);
    void SetLinear(int component, int index, bool flag);

    // The combined result at time x (no caching, no messages).
    float Evaluate(float x);

    // Evaluates on the current scene time if needed.
    const float* GetValue() override;
    void Operate() override;
    // Only ValueChanged invalidates; a reconnected input is picked up with
    // the next value change.
    void HandleMessage(const NodeMessage& message) override;
    // Clears the cached result and tells the dependants, once per change.
    void Invalidate();

    // Null for an unknown component number. For reading the keys: edits made
    // on the component directly do not invalidate the node.
    SplineFloatComponent* GetComponent(int component);
    const std::shared_ptr<SceneTimeNode>& GetSceneTimeNode() const { return sceneTime; }

    ValueSlot<float> noiseEnabled{
        this, "Noise enabled", {.meaning = "flag: add noise of the \"noise\" keys' amplitude"}};
    ValueSlot<float> noiseVelocity{
        this, "Noise velocity", {.meaning = "how fast the noise wobbles, per beat of the spline's time"}};
    ValueSlot<float> beatSpikeEnabled{
        this, "Beat spike enabled", {.meaning = "flag: add a spike at the start of every period"}};
    ValueSlot<float> beatSpikeLength{
        this, "Beat spike length", {.meaning = "beats a spike takes to fall back to 0"}};
    ValueSlot<float> beatSpikeEasing{
        this,
        "Beat spike easing",
        {.meaning = "exponent of the fall: (1 − phase / length) ^ easing; 1 is linear, 2 falls fast first"}};
    ValueSlot<float> quantizerFreq{
        this,
        "Quantizer freq",
        {.meaning = "step in beats of the stepped \"beat_quantizer\" curve; 0 turns it off"}};
    // Neither an input nor named: documents cannot connect it.
    ValueSlot<float> time{this, "Time", {.input = false, .named = false}};

private:
    std::shared_ptr<SceneTimeNode> sceneTime;
    SplineFloatComponent base;
    SplineFloatComponent noise;
    SplineFloatComponent beatSpikeIntensity;
    SplineFloatComponent beatSpikeFrequency;
    SplineFloatComponent beatQuantizer;
    float result = 0.0f;
};
