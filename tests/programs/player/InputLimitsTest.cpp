// Every hard limit on what input decides (memory or time), fed once at its
// value and once just over it. At the value the input is taken silently; just
// over it, it is refused with one Error naming the limit.

#include "document/DocumentLimits.h"
#include "document/GeneratedMemoryBudget.h"
#include "document/JsonFields.h"
#include "document/LoadDocument.h"
#include "document/PayloadBudget.h"
#include "graph/Document.h"
#include "graph/Ghost.h"
#include "graph/Graph.h"
#include "graph/GraphLimits.h"
#include "nodes/FloatSplineNode.h"
#include "nodes/NodeLimits.h"
#include "render/ImageDecoder.h"
#include "render/Mesh.h"
#include "render/MeshGeneratorNodes.h"
#include "render/PayloadReaders.h"
#include "render/RenderLimits.h"
#include "render/TestImages.h"
#include "session/StartUp.h"
#include "shaders/ShaderBuilder.h"
#include "shaders/ShaderLibrary.h"
#include "shaders/ShaderLimits.h"
#include "shaders/StubAnalyzer.h"
#include "shaders/StubNode.h"
#include "support/DeviceTestContext.h"
#include "support/LogCapture.h"
#include "support/LogText.h"
#include "timeline/TimelineLimits.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The nodes kept by {"nodes": [nodes..., graph 1000 keeping keep, root 1001]}.
std::vector<std::shared_ptr<Node>> LoadKeeping(const std::string& nodes, const std::string& keep) {
    std::string text = "{\"nodes\": [" + nodes +
                       "{\"node\": \"Graph\", \"id\": 1000, \"slots\": {\"nodes\": {\"connect\": [" + keep +
                       "]}}},\n{\"node\": \"Document\", \"id\": 1001, \"slots\": {\"graphs\": {\"connect\": "
                       "[1000]}}}]}";
    std::shared_ptr<Document> root = LoadDocument(text);
    if (!root || root->graphs.GetConnections().empty()) {
        return {};
    }
    return dynamic_cast<Graph&>(*root->graphs.GetConnections().front()).nodes.GetConnections();
}

// A document text of exactly size bytes (at least 46) holding a root.
bool LoadsDocumentOfSize(uint64_t size) {
    std::string text = "{\"nodes\": [{\"node\": \"Document\", \"id\": 1}]}";
    text.append(size - text.size(), ' ');
    return LoadDocument(text) != nullptr;
}

// A root first, then arrays nested so that the deepest is at level depth.
bool LoadsNestedDocument(uint64_t depth) {
    std::string text = "{\"nodes\": [{\"node\": \"Document\", \"id\": 1}, ";
    text += std::string(depth - 2, '[') + std::string(depth - 2, ']') + "]}";
    return LoadDocument(text) != nullptr;
}

std::string SplineKeys(uint64_t count) {
    std::string keys;
    keys.reserve(count * 72);
    for (uint64_t i = 0; i < count; ++i) {
        keys += (i == 0 ? "{\"time\": " : ", {\"time\": ") + std::to_string(i) +
                ", \"value\": 1, \"autotangent\": false, \"breakpoint\": false, \"linear\": false}";
    }
    return keys;
}

// Loads keys in splines of at most MaxKeysPerComponent keys each; true when
// every key was added.
bool LoadsSplineKeys(uint64_t total, uint64_t perSpline) {
    std::string nodes;
    std::string keep;
    uint64_t left = total;
    for (int id = 1; left > 0; ++id) {
        uint64_t count = std::min(left, perSpline);
        left -= count;
        nodes += "{\"node\": \"Float Spline\", \"id\": " + std::to_string(id) + ", \"base\": [" +
                 SplineKeys(count) + "]},\n";
        keep += (keep.empty() ? "" : ", ") + std::to_string(id);
    }
    uint64_t loaded = 0;
    for (const std::shared_ptr<Node>& node : LoadKeeping(nodes, keep)) {
        loaded +=
            dynamic_cast<FloatSplineNode&>(*node).GetComponent(SplineComponentNumber::Base)->GetKeys().size();
    }
    return loaded == total;
}

// A chain of depth ghosts, each the "Original" of the next, over an operator
// with a ghost-exposed input; true when the top ghost stands for a copy.
bool BuildsGhostChain(uint64_t depth) {
    std::string nodes = "{\"node\": \"MAdd\", \"id\": 0, \"slots\": {\"A\": {\"ghost\": true}}},\n";
    for (uint64_t i = 1; i <= depth; ++i) {
        nodes += "{\"node\": \"ghost\", \"id\": " + std::to_string(i) +
                 ", \"slots\": {\"Original\": {\"connect\": " + std::to_string(i - 1) + "}}},\n";
    }
    std::vector<std::shared_ptr<Node>> kept = LoadKeeping(nodes, std::to_string(depth));
    return kept.size() == 1 && kept[0]->Resolve() != nullptr;
}

bool AnalysesStubOfSize(uint64_t size) {
    std::string text = ":name \"big\"\nSHADER {\n}\n//";
    text.append(size - text.size(), 'x');
    return StubAnalyzer::FromText(text) != nullptr;
}

bool AnalysesStubWithParameters(uint64_t count) {
    std::string text = ":name \"many\"\n";
    for (uint64_t i = 0; i < count; ++i) {
        text += ":param float p" + std::to_string(i) + "\n";
    }
    return StubAnalyzer::FromText(text) != nullptr;
}

// Builds a program of exactly size bytes (both stages): a fragment stub fed
// by a chain of stubs, each padded with a comment line; the padding is all
// that changes the size, byte for byte.
bool BuildsShaderOfSize(uint64_t size) {
    constexpr int Chain = 20;
    std::unique_ptr<ShaderLibrary> engineLibrary = std::move(TheShaderLibrary);
    TheShaderLibrary = std::make_unique<ShaderLibrary>();
    TheShaderLibrary->Set("uber", ":name \"uber\"\nSHADER {\n}\n");
    auto build = [&](const std::vector<size_t>& padding) {
        auto vertex = std::make_shared<StubNode>();
        vertex->SetSource(":name \"v\"\nSHADER {\n}\n");
        std::vector<std::shared_ptr<StubNode>> chain;
        for (int i = 0; i < Chain; ++i) {
            auto stub = std::make_shared<StubNode>();
            stub->SetSource(":name \"s\"\n:returns float\n:param float x\nSHADER { return x; }\n//" +
                            std::string(padding[i], 'x') + "\n");
            if (!chain.empty()) {
                stub->GetParamSlot("x")->Connect(chain.back());
            }
            chain.push_back(stub);
        }
        return ShaderBuilder::FromStubs(vertex, chain.back());
    };
    std::vector<size_t> padding(Chain, 0);
    std::shared_ptr<ShaderSource> bare = build(padding);
    const size_t bareSize = bare->vertexSource.size() + bare->fragmentSource.size();
    for (size_t left = size - bareSize, i = 0; left > 0; i = (i + 1) % Chain) {
        size_t step = std::min<size_t>(left, (size - bareSize) / Chain + 1);
        padding[i] += step;
        left -= step;
    }
    std::shared_ptr<ShaderSource> source = build(padding);
    TheShaderLibrary = std::move(engineLibrary);
    bool complete = !source->vertexSource.empty() && source->fragmentSource.ends_with("}\n");
    EXPECT_TRUE(!complete || source->vertexSource.size() + source->fragmentSource.size() == size);
    return complete;
}

bool ReadsTextureOfWidth(uint64_t width) {
    std::string base64((width * 4 + 2) / 3 * 4, 'A');
    std::string text = "{\"width\": " + std::to_string(width) + ", \"height\": 1, \"type\": \"RGBA8\", " +
                       "\"base64\": \"" + base64 + "\"}";
    rapidjson::Document object;
    object.Parse(text.c_str());
    PayloadBudget budget;
    return ReadTexturePayload(JsonFields(object, "Node 1 (\"Texture\")", &budget)).has_value();
}

// Vertices of 2 floats (texture coordinates only), no "vertices" listed.
bool ReadsMeshOfVertices(uint64_t count) {
    std::string text = "{\"format\": 2, \"vertexcount\": " + std::to_string(count) + ", \"vertices\": []}";
    rapidjson::Document object;
    object.Parse(text.c_str());
    PayloadBudget budget;
    return ReadMeshPayload(JsonFields(object, "Node 1 (\"Static Mesh\")", &budget)).has_value();
}

bool ReadsMeshOfIndices(uint64_t count) {
    std::string text =
        "{\"format\": 1, \"vertexcount\": 1, \"vertices\": [], \"indices\": [], \"indexcount\": " +
        std::to_string(count) + "}";
    rapidjson::Document object;
    object.Parse(text.c_str());
    PayloadBudget budget;
    return ReadMeshPayload(JsonFields(object, "Node 1 (\"Static Mesh\")", &budget)).has_value();
}

bool DecodesImageOfWidth(uint64_t width) {
    std::string png = TestImages::EncodePng(static_cast<uint32_t>(width), 1, 0, 8,
                                            std::vector<uint8_t>(static_cast<size_t>(width), 200));
    return DecodeImage(png, "wide.png").has_value();
}

// A demo whose movie plays for exactly seconds at 135 BPM (2.25 beats a
// second, so beats and seconds differ and both are exact).
bool PlaysMovieOfSeconds(uint64_t seconds) {
    const std::string beats = std::to_string(static_cast<double>(seconds) * 2.25);
    std::shared_ptr<Document> root = LoadDocument(
        R"({"nodes": [{"node": "Properties", "id": 1, "slots": {"BPM": {"default": 135}}},
        {"node": "Clip", "id": 2, "slots": {"Clip Length": {"default": )" +
        beats + R"(}}}, {"node": "Movie", "id": 3, "slots": {"clips": {"connect": [2]}}},
        {"node": "Document", "id": 4, "slots": {"properties": {"connect": 1}, "movie": {"connect": 3}}}]})");
    return root && ReadDemoTiming(*root).has_value();
}

// A document budget of the default size in which other nodes already hold
// all but a plane's worth of count bytes: true when the plane is built.
bool BuildsMeshTakingBudgetTo(uint64_t count) {
    if (!EnsureDevice()) {
        ADD_FAILURE() << "no OpenGL context: run the tests under xvfb-run";
        return false;
    }
    const uint64_t planeCharge = static_cast<uint64_t>(GeneratedMeshCharge(PlaneCounts(3), FullVertexBytes));
    GeneratedMemoryBudget::Scope scope(std::make_shared<GeneratedMemoryBudget>());
    GeneratedMemoryShare others;
    EXPECT_TRUE(others.Set(count - planeCharge));
    auto plane = std::make_shared<PlaneMeshNode>();
    plane->resolution.DefaultNode()->SetValue(3.0f);
    plane->Update();
    return plane->GetMesh()->vertexCount > 0;
}

struct LimitCase {
    const char* name; // the case's name
    uint64_t at;      // the input at the limit (in the units the input is counted in)
    uint64_t over;    // the smallest input over it
    std::function<bool(uint64_t)> accepts;
    std::string message;
    // The message is the whole line's message, not a part of it.
    bool whole = false;
};

std::vector<LimitCase> LimitCases() {
    const uint64_t maxDocument = DocumentLimits::MaxDocumentBytes;
    const uint64_t keysPerComponent = NodeLimits::MaxKeysPerComponent;
    const uint64_t keysPerDocument = NodeLimits::MaxSplineKeysPerDocument;
    const uint64_t meshVertices = RenderLimits::MaxMeshPayloadBytes / 8;
    const uint64_t meshIndices = RenderLimits::MaxMeshPayloadBytes / 4;
    const auto maxPlaySeconds = static_cast<uint64_t>(TimelineLimits::MaxPlaySeconds);
    return {
        {"DocumentBytes", maxDocument, maxDocument + 1, LoadsDocumentOfSize,
         "is " + std::to_string(maxDocument + 1) + " bytes, over the limit of " +
             std::to_string(maxDocument) + " bytes; it is not loaded"},
        {"Nesting", DocumentLimits::MaxNesting, DocumentLimits::MaxNesting + 1, LoadsNestedDocument,
         "nests arrays and objects deeper than 512 levels"},
        {"KeysPerComponent", keysPerComponent, keysPerComponent + 1,
         [](uint64_t n) { return LoadsSplineKeys(n, n); },
         "has " + std::to_string(keysPerComponent + 1) + " keys, more than the 65536 a component can hold"},
        {"KeysPerDocument", keysPerDocument, keysPerDocument + 1,
         [keysPerComponent](uint64_t n) { return LoadsSplineKeys(n, keysPerComponent); },
         "Node 5 (\"Float Spline\"): 1 spline keys would take the document past its limit of 262144 spline "
         "keys (262144 so far); they are skipped",
         true},
        {"GhostNesting", GraphLimits::MaxGhostNesting, GraphLimits::MaxGhostNesting + 1, BuildsGhostChain,
         "is nested more than 32 ghosts deep"},
        {"StubTextBytes", ShaderLimits::MaxStubTextBytes, ShaderLimits::MaxStubTextBytes + 1,
         AnalysesStubOfSize, "Shader stub text is 1048577 bytes, over the limit of 1048576 bytes"},
        {"StubParameters", ShaderLimits::MaxStubParameters, ShaderLimits::MaxStubParameters + 1,
         AnalysesStubWithParameters, "declares 257 parameters, over the limit of 256"},
        {"ShaderSourceBytes", ShaderLimits::MaxShaderSourceBytes, ShaderLimits::MaxShaderSourceBytes + 1,
         BuildsShaderOfSize, "over the limit of 16777216 bytes"},
        {"TextureSide", RenderLimits::MaxTextureSide, RenderLimits::MaxTextureSide + 1, ReadsTextureOfWidth,
         "the size 16385 x 1 is over the limit of 16384 pixels a side"},
        {"MeshVertexBytes", meshVertices, meshVertices + 1, ReadsMeshOfVertices,
         "\"vertexcount\" 33554433 is out of range (at most 268435456 bytes of vertices)"},
        {"MeshIndexBytes", meshIndices, meshIndices + 1, ReadsMeshOfIndices,
         "\"indexcount\" 67108865 is out of range (at most 268435456 bytes of indices)"},
        {"GeneratedBytesOfADocument", DocumentLimits::MaxGeneratedBytes,
         DocumentLimits::MaxGeneratedBytes + 1, BuildsMeshTakingBudgetTo,
         "would take 5100 bytes (charged 15300: the process holds about 3 times its buffers), over what is "
         "left of the 1073741824 bytes"},
        {"ImageSide", RenderLimits::MaxImageWidth, RenderLimits::MaxImageWidth + 1, DecodesImageOfWidth,
         "the PNG image is 8193 x 1 pixels, over the limit of 8192 x 8192 pixels"},
        {"PlaySeconds", maxPlaySeconds, maxPlaySeconds + 1, PlaysMovieOfSeconds,
         "86401 seconds at 135 BPM, over the limit of 86400 seconds (24 hours): the demo cannot play"},
    };
}

// One case per limit, each at the limit's true value (they take time and
// memory, and as cases of their own they spread over the suite's processes).
class InputLimits : public ::testing::TestWithParam<LimitCase> {};

} // namespace

TEST_P(InputLimits, TakesItsValueAndRefusesOneMore) {
    const LimitCase& c = GetParam();
    LogCapture capture;
    EXPECT_TRUE(c.accepts(c.at));
    EXPECT_FALSE(capture.Contains(c.message));
    EXPECT_FALSE(capture.Contains("limit")) << "an input at the limit is not over it";
    capture.Clear();
    EXPECT_FALSE(c.accepts(c.over));
    EXPECT_EQ(capture.Count(c.message), 1u);
    if (c.whole) {
        EXPECT_TRUE(capture.Has(LogLevel::Error, c.message)) << AllLogText(capture);
    }
    for (const LogCapture::Line& line : capture.Lines()) {
        if (line.text.find(c.message) != std::string::npos) {
            EXPECT_EQ(line.level, LogLevel::Error);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EachLimit, InputLimits, ::testing::ValuesIn(LimitCases()),
                         [](const ::testing::TestParamInfo<LimitCase>& info) { return info.param.name; });
