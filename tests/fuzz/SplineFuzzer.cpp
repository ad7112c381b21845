// Float spline evaluation on keys loaded from a document. The input starts
// with a count n (one byte, at most 32) and n little-endian floats: the times
// to evaluate at. The rest is spliced into the object of the document's one
// "Float Spline" node, so it supplies the keys ("base": [...]) and the
// slots ("slots": {"Noise enabled": {"default": 1}}) of that node.

#include "document/LoadDocument.h"
#include "graph/Document.h"
#include "graph/Graph.h"
#include "nodes/FloatSplineNode.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    size_t count = data[0] % 33;
    if (size < 1 + count * 4) {
        return 0;
    }
    std::vector<float> times(count);
    for (size_t i = 0; i < count; ++i) {
        std::memcpy(&times[i], data + 1 + i * 4, 4);
    }
    std::string members(reinterpret_cast<const char*>(data + 1 + count * 4), size - 1 - count * 4);

    std::string text = "{\"nodes\": [{\"node\": \"Float Spline\", \"id\": 1, " + members +
                       "},\n{\"node\": \"Graph\", \"id\": 2, \"slots\": {\"nodes\": {\"connect\": [1]}}},\n"
                       "{\"node\": \"Document\", \"id\": 3, \"slots\": {\"graphs\": {\"connect\": [2]}}}]}";
    std::shared_ptr<Document> root = LoadDocument(text);
    if (!root || root->graphs.GetConnections().empty()) {
        return 0;
    }
    auto* graph = dynamic_cast<Graph*>(root->graphs.GetConnections().front().get());
    if (!graph || graph->nodes.GetConnections().empty()) {
        return 0;
    }
    auto spline = std::dynamic_pointer_cast<FloatSplineNode>(graph->nodes.GetConnections().front());
    if (!spline) {
        return 0;
    }
    for (float time : times) {
        volatile float direct = spline->Evaluate(time);
        // Through the graph too: the scene time a scene would set.
        spline->GetSceneTimeNode()->SetValue(time);
        volatile float cached = *spline->GetValue();
        (void)direct;
        (void)cached;
    }
    return 0;
}
