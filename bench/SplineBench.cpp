// Float spline evaluation as a frame sees it: scene time moves, the spline
// re-evaluates its base curve, noise, spikes and quantizer.
#include "nodes/FloatSplineNode.h"
#include "nodes/SceneTimeNode.h"
#include "nodes/SplineComponentTable.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

void BM_SplineEvaluate(benchmark::State& state) {
    auto spline = std::make_shared<FloatSplineNode>();
    int keys = static_cast<int>(state.range(0));
    for (int i = 0; i < keys; ++i) {
        spline->AddKey(SplineComponentNumber::Base, static_cast<float>(i), static_cast<float>(i % 7));
        spline->AddKey(SplineComponentNumber::Noise, static_cast<float>(i), 0.1f);
    }
    spline->noiseEnabled.DefaultNode()->SetValue(1.0f);
    float t = 0.0f;
    for (auto _ : state) {
        t += 1.0f / 60.0f;
        if (t > static_cast<float>(keys)) {
            t = 0.0f;
        }
        spline->GetSceneTimeNode()->SetValue(t);
        benchmark::DoNotOptimize(*spline->GetValue());
    }
}
BENCHMARK(BM_SplineEvaluate)->Arg(8)->Arg(512);

} // namespace
