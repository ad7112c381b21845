/*
 * Implements the spline node. Key edits find their component by number and invalidate the cached
 * result. Evaluate sums the base curve with the noise, spike and quantizer effects at a given
 * time. GetValue and Operate cache that sum at the time read through the private time slot. Input
 * value changes reach dependants through HandleMessage and Invalidate.
 */
#include "nodes/FloatSplineNode.h"

#include "graph/NodeRegistry.h"
#include "system/Log.h"

#include <cmath>

LUMO_REGISTER_NODE_CLASS(FloatSplineNode, "Float Spline", FloatSplineNode)

namespace {
// Inputs used as switches are on from this value up.
constexpr float FlagThreshold = 0.5f;
// Periods and lengths below this switch their effect off.
constexpr float MinPeriod = 0.0001f;
} // namespace

// SetDefault stores each default in its slot without making a default node.
FloatSplineNode::FloatSplineNode() : sceneTime(std::make_shared<SceneTimeNode>()) {
    noiseVelocity.SetDefault(20.0f);
    beatSpikeLength.SetDefault(0.5f);
    beatSpikeEasing.SetDefault(1.0f);
    // Not owned by a shared handle yet, so this sends no message.
    time.Connect(sceneTime);
}

SplineFloatComponent* FloatSplineNode::GetComponent(int component) {
    switch (component) {
    case SplineComponentNumber::Base:
        return &base;
    case SplineComponentNumber::Noise:
        return &noise;
    case SplineComponentNumber::BeatSpikeFrequency:
        return &beatSpikeFrequency;
    case SplineComponentNumber::BeatSpikeIntensity:
        return &beatSpikeIntensity;
    case SplineComponentNumber::BeatQuantizer:
        return &beatQuantizer;
    default:
        return nullptr;
    }
}

int FloatSplineNode::AddKey(int component, float keyTime, float value) {
    SplineFloatComponent* curve = GetComponent(component);
    if (!curve) {
        LOG_ERROR("Spline \"%s\": unknown component %d; key skipped.", GetName().c_str(), component);
        return -1;
    }
    // The component must be found before its key count can be read. A rejected key returns before
    // Invalidate, so the cache and dependants are left alone.
    if (!std::isfinite(keyTime) || !std::isfinite(value)) {
        LOG_ERROR("Spline \"%s\": key (time %g, value %g) of component %d is not finite; key skipped.",
                  GetName().c_str(), static_cast<double>(keyTime), static_cast<double>(value), component);
        return -1;
    }
    if (curve->GetKeys().size() >= MaxKeysPerComponent) {
        LOG_ERROR("Spline \"%s\": component %d already has %zu keys; key skipped.", GetName().c_str(),
                  component, curve->GetKeys().size());
        return -1;
    }
    int index = curve->InsertKey(keyTime, value);
    Invalidate();
    return index;
}

void FloatSplineNode::SetAutotangent(int component, int index, bool flag) {
    SplineFloatComponent* curve = GetComponent(component);
    if (!curve) {
        LOG_ERROR("Spline \"%s\": unknown component %d.", GetName().c_str(), component);
        return;
    }
    // Invalidates only when the component's setter returns true.
    if (curve->SetAutotangent(index, flag)) {
        Invalidate();
    }
}

void FloatSplineNode::SetBreakpoint(int component, int index, bool flag) {
    SplineFloatComponent* curve = GetComponent(component);
    if (!curve) {
        LOG_ERROR("Spline \"%s\": unknown component %d.", GetName().c_str(), component);
        return;
    }
    if (curve->SetBreakpoint(index, flag)) {
        Invalidate();
    }
}

void FloatSplineNode::SetLinear(int component, int index, bool flag) {
    SplineFloatComponent* curve = GetComponent(component);
    if (!curve) {
        LOG_ERROR("Spline \"%s\": unknown component %d.", GetName().c_str(), component);
        return;
    }
    if (curve->SetLinear(index, flag)) {
        Invalidate();
    }
}

// Single precision throughout with the C library's float functions; the
// order of the additions is fixed so results are reproducible bit for bit.
float FloatSplineNode::Evaluate(float x) {
    float noiseValue = 0.0f;
    if (noiseEnabled.GetValue() >= FlagThreshold) {
        float w = x * noiseVelocity.GetValue();
        float amplitude = noise.Evaluate(x);
        // Each of the three waves lies in [-1, 1], so with the 0.33 factor the wobble stays within
        // 0.99 times the amplitude.
        noiseValue =
            (amplitude * 0.33f) * (std::sin(0.67f * w) + std::cos(2.43f * w) + std::cos(3.81f * w + 0.5f));
    }

    float spike = 0.0f;
    if (beatSpikeEnabled.GetValue() >= FlagThreshold) {
        // The BeatSpikeFrequency component's value is used as the spike period, in beats.
        float period = beatSpikeFrequency.Evaluate(x);
        float length = beatSpikeLength.GetValue();
        if (period >= MinPeriod && length >= MinPeriod) {
            // Example with period 1, length 0.5 and easing 1: x = 2.25 gives phase 0.25 and half
            // the intensity, while x = 2.75 gives phase 0.75, past the length, so no spike.
            float phase = x - std::floor(x / period) * period;
            if (phase <= length) {
                spike = std::pow(1.0f - phase / length, beatSpikeEasing.GetValue()) *
                        beatSpikeIntensity.Evaluate(x);
            }
        }
    }

    float quantized = 0.0f;
    float step = quantizerFreq.GetValue();
    if (step >= MinPeriod) {
        // Samples the curve at x rounded down to a multiple of step. Example: step 0.5 and x = 1.7
        // give floor(3.4) = 3, so the curve is read at 1.5.
        quantized = beatQuantizer.Evaluate(std::floor(x / step) * step);
    }

    return ((base.Evaluate(x) + noiseValue) + spike) + quantized;
}

const float* FloatSplineNode::GetValue() {
    // Calls Update before returning. The pointer always points to the result member, whose value
    // Operate rewrites.
    Update();
    return &result;
}

void FloatSplineNode::Operate() {
    // Reads the private time slot, which the constructor connected to this node's own scene time
    // node.
    result = Evaluate(time.GetValue());
}

void FloatSplineNode::HandleMessage(const NodeMessage& message) {
    if (message.type == MessageType::ValueChanged) {
        Invalidate();
    }
}

void FloatSplineNode::Invalidate() {
    // While evaluated is false, a further change returns here without a message, so dependants
    // hear of a burst of changes once.
    if (!evaluated) {
        return;
    }
    evaluated = false;
    NotifyDependants(MessageType::ValueChanged);
}
