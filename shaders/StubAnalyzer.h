#pragma once

#include "shaders/StubMetadata.h"
#include "shaders/StubTokenizer.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Turns the text of one shader stub into its metadata. Every problem is
// logged with the line it was found on and analysis goes on with the next line.
class StubAnalyzer {
public:
    // Null when the text declares no (or an empty) name, is longer than
    // ShaderLimits::MaxStubTextBytes or declares more than
    // ShaderLimits::MaxStubParameters parameters (each logged once).
    static std::unique_ptr<StubMetadata> FromText(std::string_view text);

    void AnalyzeMetadataLine(const Shaders::TokenLine& line);
    void AnalyzeName(const Shaders::TokenLine& line);
    void AnalyzeReturns(const Shaders::TokenLine& line);
    void AnalyzeParam(const Shaders::TokenLine& line);
    void AnalyzeVariable(const Shaders::TokenLine& line, std::vector<StubVariable>& list);
    void AnalyzeGlobal(const Shaders::TokenLine& line);
    // Invalid (after a message) for a word that names no type.
    ParamType TokenToType(const Shaders::Token& token);
    // The type's row; null (after the same message) for a word that names no type.
    const GLSLType* TokenToGLSLType(const Shaders::Token& token);

private:
    explicit StubAnalyzer(std::string_view text) : text(text) {}
    std::string_view Value(const Shaders::Token& token) const { return token.Value(text); }

    std::string_view text;
    int line = -1;
    // Filled line by line; handed out whole once the text is read.
    StubMetadata metadata;
};
