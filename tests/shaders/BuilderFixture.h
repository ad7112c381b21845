#pragma once

#include "shaders/ShaderBuilder.h"
#include "shaders/ShaderLibrary.h"
#include "shaders/StubNode.h"
#include "support/DeviceTestContext.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// Gives each test its own engine shader library holding a small "uber", so
// that golden texts do not change with the engine's real uber stub.
class BuilderTest : public ::testing::Test {
protected:
    static constexpr const char* TestUber = ":name \"uber\"\n"
                                            "const float PI = 3.14159265;\n"
                                            "SHADER {\n"
                                            "}\n";

    void SetUp() override {
        // The device first: starting the engine makes a fresh library, which
        // would replace the test's own one if it came later.
        ASSERT_TRUE(EnsureDevice());
        engineLibrary = std::move(TheShaderLibrary);
        TheShaderLibrary = std::make_unique<ShaderLibrary>();
        TheShaderLibrary->Set("uber", TestUber);
    }
    void TearDown() override { TheShaderLibrary = std::move(engineLibrary); }

    static std::shared_ptr<StubNode> Stub(const std::string& text) {
        auto stub = std::make_shared<StubNode>();
        stub->GetSourceSlot().DefaultNode()->SetValue(text);
        return stub;
    }

    template <typename T>
    static std::shared_ptr<StaticValueNode<T>> Value(const std::string& name, const T& value) {
        auto node = std::make_shared<StaticValueNode<T>>();
        node->SetName(name);
        node->SetValue(value);
        return node;
    }

private:
    std::unique_ptr<ShaderLibrary> engineLibrary;
};
