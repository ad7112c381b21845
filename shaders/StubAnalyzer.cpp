/*
 * Turns a stub text into StubMetadata: the tokenizer splits it into lines, a line starting with a
 * colon is a metadata statement dispatched on its second token, and every other line is appended
 * to the code along with its line number in the file. Each statement analyser logs and skips a
 * malformed line rather than failing the stub; only an oversized text, a missing name or too many
 * parameters refuse the whole stub.
 */
#include "shaders/StubAnalyzer.h"

#include "shaders/GlobalNames.h"
#include "shaders/ShaderLimits.h"
#include "system/Log.h"
#include "system/LogPlace.h"

#include <string>

using Shaders::Token;
using Shaders::TokenKind;
using Shaders::TokenLine;

std::unique_ptr<StubMetadata> StubAnalyzer::FromText(std::string_view text) {
    if (text.size() > ShaderLimits::MaxStubTextBytes) {
        LOG_ERROR("Shader stub text is %zu bytes, over the limit of %zu bytes; it is not analysed",
                  text.size(), ShaderLimits::MaxStubTextBytes);
        return nullptr;
    }
    StubAnalyzer analyzer(text);
    // The messages keep the analyzer's own line count; the place tells the
    // line as an editor shows it.
    LogPlaceScope place({});
    // counted is the byte offset up to which line breaks have been added to fileLine; both only
    // move forward, as token lines arrive in text order.
    size_t counted = 0;
    int fileLine = 1;
    for (const TokenLine& tokenLine : Shaders::Tokenize(text)) {
        const size_t start = static_cast<size_t>(tokenLine.text.data() - text.data());
        for (; counted < start; ++counted) {
            const char c = text[counted];
            if (c == '\n' || (c == '\r' && (counted + 1 >= text.size() || text[counted + 1] != '\n'))) {
                ++fileLine;
            }
        }
        place.SetLine(fileLine);
        analyzer.line = tokenLine.lineNumber;
        if (tokenLine.tokens.front().kind == TokenKind::Colon) {
            analyzer.AnalyzeMetadataLine(tokenLine);
        } else {
            analyzer.metadata.code.append(tokenLine.text);
            analyzer.metadata.code.push_back('\n');
            // codeLines gets one file line per appended code line, so the n-th line of code maps
            // back to its line in the file.
            analyzer.metadata.codeLines.push_back(fileLine);
        }
    }
    place.SetLine(0);

    StubMetadata& metadata = analyzer.metadata;
    if (metadata.name.empty()) {
        LOG_ERROR("Shader stub has no name.");
        const std::string source(text);
        LOG_WARNING("source:\n%s", source.c_str());
        return nullptr;
    }

    if (metadata.params.size() > ShaderLimits::MaxStubParameters) {
        LOG_ERROR("Shader stub \"%s\" declares %zu parameters, over the limit of %zu; it is refused",
                  metadata.name.c_str(), metadata.params.size(), ShaderLimits::MaxStubParameters);
        return nullptr;
    }
    return std::make_unique<StubMetadata>(std::move(metadata));
}

void StubAnalyzer::AnalyzeMetadataLine(const TokenLine& tokenLine) {
    // Token 0 is the colon, so fewer than two tokens leaves no statement word.
    if (tokenLine.tokens.size() < 2) {
        LOG_ERROR("line %d: Line empty.", line);
        return;
    }
    const Token& statement = tokenLine.tokens[1];
    switch (statement.kind) {
    case TokenKind::Name:
        AnalyzeName(tokenLine);
        break;
    case TokenKind::Returns:
        AnalyzeReturns(tokenLine);
        break;
    case TokenKind::Param:
        AnalyzeParam(tokenLine);
        break;
    case TokenKind::Input:
        AnalyzeVariable(tokenLine, metadata.inputs);
        break;
    case TokenKind::Output:
        AnalyzeVariable(tokenLine, metadata.outputs);
        break;
    case TokenKind::Global:
        AnalyzeGlobal(tokenLine);
        break;
    default: {
        const std::string word(Value(statement));
        LOG_ERROR("line %d: unknown metadata type '%s'.", line, word.c_str());
        break;
    }
    }
}

void StubAnalyzer::AnalyzeName(const TokenLine& tokenLine) {
    // Exactly three tokens: the colon, the statement word and one quoted string.
    if (tokenLine.tokens.size() != 3 || tokenLine.tokens[2].kind != TokenKind::QuotedString) {
        LOG_ERROR("line %d: Wrong syntax, use ':name \"<name>\"'", line);
        return;
    }
    metadata.name = Value(tokenLine.tokens[2]);
}

void StubAnalyzer::AnalyzeReturns(const TokenLine& tokenLine) {
    if (tokenLine.tokens.size() != 3) {
        LOG_ERROR("line %d: Wrong syntax, use ':returns [void|float|vec2|vec3|vec4]'", line);
        return;
    }
    // An unknown type word is logged by the lookup and leaves returns as ParamType::Invalid.
    metadata.returns = TokenToType(tokenLine.tokens[2]);
}

void StubAnalyzer::AnalyzeParam(const TokenLine& tokenLine) {
    if (tokenLine.tokens.size() < 4) {
        LOG_ERROR("line %d: Wrong syntax, use ':param <type> <name>'", line);
        return;
    }
    // Tokens after the fourth are ignored, and a parameter whose type word is unknown is still
    // kept, with ParamType::Invalid.
    StubParameter parameter;
    parameter.type = TokenToType(tokenLine.tokens[2]);
    parameter.name = Value(tokenLine.tokens[3]);
    metadata.params.push_back(std::move(parameter));
}

void StubAnalyzer::AnalyzeVariable(const TokenLine& tokenLine, std::vector<StubVariable>& list) {
    if (tokenLine.tokens.size() < 4) {
        LOG_ERROR("line %d: Wrong syntax", line);
        return;
    }
    const ParamType type = TokenToType(tokenLine.tokens[2]);
    // Inputs and outputs need a value type; a known but non-value type such as a sampler is
    // refused here.
    if (!HasValueType(type)) {
        LOG_ERROR("line %d: Invalid type", line);
        return;
    }
    list.push_back({ToValueType(type), std::string(Value(tokenLine.tokens[3]))});
}

void StubAnalyzer::AnalyzeGlobal(const TokenLine& tokenLine) {
    if (tokenLine.tokens.size() < 4) {
        LOG_ERROR("line %d: Wrong syntax", line);
        return;
    }
    const GLSLType* glslType = TokenToGLSLType(tokenLine.tokens[2]);
    const ParamType type = glslType ? glslType->param : ParamType::Invalid;
    const std::string globalName(Value(tokenLine.tokens[3]));

    // A sampler global needs only a name in the sampler table; the value-type checks below apply
    // to uniforms.
    if (type == ParamType::Sampler) {
        const int index = GlobalNames::FindSampler(globalName);
        if (index < 0) {
            LOG_ERROR("line %d: Unrecognized global sampler '%s'.", line, globalName.c_str());
            return;
        }
        // The sampler flavour comes from the declaration; the table does not
        // constrain it.
        metadata.globalSamplers.push_back({globalName, index, glslType->sampler == SamplerKind::Multisample,
                                           glslType->sampler == SamplerKind::Shadow});
        return;
    }
    if (!HasValueType(type)) {
        LOG_ERROR("line %d: Invalid uniform type'.", line);
        return;
    }
    const int index = GlobalNames::FindUniform(globalName);
    if (index < 0) {
        LOG_ERROR("line %d: Unrecognized global uniform '%s'.", line, globalName.c_str());
        return;
    }
    const ValueType valueType = ToValueType(type);
    // The declared type must equal the table's type for that uniform, so declaring a vec4 global
    // as vec3 is refused.
    if (valueType != GlobalNames::UniformType(index)) {
        LOG_ERROR("line %d: wrong type for global uniform '%s'.", line, globalName.c_str());
        return;
    }
    metadata.globalUniforms.push_back({valueType, globalName, index});
}

ParamType StubAnalyzer::TokenToType(const Token& token) {
    const GLSLType* type = TokenToGLSLType(token);
    return type ? type->param : ParamType::Invalid;
}

const GLSLType* StubAnalyzer::TokenToGLSLType(const Token& token) {
    // A quoted word is text, never a type.
    const GLSLType* type = token.kind == TokenKind::QuotedString ? nullptr : FindGLSLType(Value(token));
    // Every miss is logged, quoted words included, so callers need not log again.
    if (!type) {
        const std::string word(Value(token));
        LOG_ERROR("line %d: Wrong type '%s'", line, word.c_str());
    }
    return type;
}
