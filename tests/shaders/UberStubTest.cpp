/*
 * Parses the engine's own uber shader through StubAnalyzer::FromText and requires it to load
 * without any log line, named uber, returning void, with no params, inputs or outputs, and with
 * code that holds a "SHADER {" block.
 */
#include "shaders/StubAnalyzer.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

TEST(UberStub, IsAValidStubWithoutParameters) {
    // Binary mode keeps the file's carriage returns, which the tokenizer counts for line numbers.
    std::ifstream file(LUMO_SOURCE_DIR "/engine/main/uber.shader", std::ios::binary);
    ASSERT_TRUE(file.good());
    std::stringstream text;
    text << file.rdbuf();

    LogCapture capture;
    std::unique_ptr<StubMetadata> metadata = StubAnalyzer::FromText(text.str());
    EXPECT_TRUE(capture.Lines().empty());
    ASSERT_NE(metadata, nullptr);
    EXPECT_EQ(metadata->name, "uber");
    EXPECT_EQ(metadata->returns, ParamType::Void);
    // Every other stub may call these, in either stage.
    EXPECT_TRUE(metadata->params.empty());
    EXPECT_TRUE(metadata->inputs.empty());
    EXPECT_TRUE(metadata->outputs.empty());
    EXPECT_NE(metadata->code.find("SHADER {"), std::string::npos);
}
