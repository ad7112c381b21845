// A chain of stubs far deeper than the call stack could recurse through goes
// through the builder on the test's ordinary stack.

#include "BuilderFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Deep enough that recursing once per stub level would exhaust the ordinary call stack.
constexpr int Depth = 60000;

// The size check comes first so that the unsigned start position of the compare cannot wrap below
// zero.
bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

TEST_F(BuilderTest, DeepStubChain) {
    const std::string step = ":name \"step\"\n"
                             ":returns float\n"
                             ":param float x\n"
                             "SHADER {\n"
                             "  return x + 1.0;\n"
                             "}\n";
    std::shared_ptr<StubNode> top = Stub(step);
    // Each new stub feeds the chain so far into its x. After the loop, top is the last of Depth
    // stubs, and only the first stub's x stays unconnected.
    for (int i = 1; i < Depth; ++i) {
        std::shared_ptr<StubNode> next = Stub(step);
        ASSERT_TRUE(next->GetParamSlot("x")->Connect(top));
        top = std::move(next);
    }
    auto fragment = Stub(":name \"deep fragment\"\n"
                         ":param float level\n"
                         ":output vec4 GBufferTargetA\n"
                         "SHADER {\n"
                         "  GBufferTargetA = vec4(level);\n"
                         "}\n");
    ASSERT_TRUE(fragment->GetParamSlot("level")->Connect(top));
    top.reset();
    auto vertex = Stub(":name \"deep vertex\"\n"
                       "SHADER {\n"
                       "  gl_Position = vec4(aPosition, 1.0);\n"
                       "}\n");

    std::shared_ptr<ShaderSource> source = ShaderBuilder::FromStubs(vertex, fragment);
    ASSERT_NE(source, nullptr);
    // "uber" is function 1; the chain follows bottom first, then the fragment stub.
    const std::string& text = source->fragmentSource;
    // Functions are numbered from 1, starting with uber, so the chain is 2 to Depth+1. For Depth
    // 60000, the top stub is _func_60001 and the fragment stub is _func_60002.
    const std::string last = std::to_string(Depth + 1);
    const std::string beforeLast = std::to_string(Depth);
    // The bottom stub's unconnected x becomes _uniform_1. The top stub's x reads _var_60000, the
    // result of the stub just below it.
    EXPECT_NE(text.find("#define x _uniform_1\n#define SHADER float _func_2()\n"), std::string::npos);
    EXPECT_NE(text.find("#define x _var_" + beforeLast + "\n#define SHADER float _func_" + last + "()\n"),
              std::string::npos);
    EXPECT_NE(text.find("#define level _var_" + last + "\n"), std::string::npos);
    // The fragment source ends by storing the top stub's result for level and then calling the
    // fragment stub's function.
    EXPECT_TRUE(EndsWith(text, "  _var_" + last + " = _func_" + last + "();\n  _func_" +
                                   std::to_string(Depth + 2) + "();\n}\n"));
    // The bottom's unconnected parameter is the only value.
    ASSERT_EQ(source->uniforms.size(), 1u);
    EXPECT_EQ(source->uniforms[0].name, "_uniform_1");
}
