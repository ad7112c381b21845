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
            analyzer.code.append(tokenLine.text);
            analyzer.code.push_back('\n');
            analyzer.codeLines.push_back(fileLine);
        }
    }
    place.SetLine(0);

    if (analyzer.name.empty()) {
        LOG_ERROR("Shader stub has no name.");
        const std::string source(text);
        LOG_WARNING("source:\n%s", source.c_str());
        return nullptr;
    }

    if (analyzer.params.size() > ShaderLimits::MaxStubParameters) {
        LOG_ERROR("Shader stub \"%s\" declares %zu parameters, over the limit of %zu; it is refused",
                  analyzer.name.c_str(), analyzer.params.size(), ShaderLimits::MaxStubParameters);
        return nullptr;
    }

    auto metadata = std::make_unique<StubMetadata>();
    metadata->name = std::move(analyzer.name);
    metadata->returns = analyzer.returns;
    metadata->code = std::move(analyzer.code);
    metadata->codeLines = std::move(analyzer.codeLines);
    metadata->params = std::move(analyzer.params);
    metadata->globalUniforms = std::move(analyzer.globalUniforms);
    metadata->globalSamplers = std::move(analyzer.globalSamplers);
    metadata->inputs = std::move(analyzer.inputs);
    metadata->outputs = std::move(analyzer.outputs);
    return metadata;
}

void StubAnalyzer::AnalyzeMetadataLine(const TokenLine& tokenLine) {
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
        AnalyzeVariable(tokenLine, inputs);
        break;
    case TokenKind::Output:
        AnalyzeVariable(tokenLine, outputs);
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
    if (tokenLine.tokens.size() != 3 || tokenLine.tokens[2].kind != TokenKind::QuotedString) {
        LOG_ERROR("line %d: Wrong syntax, use ':name \"<name>\"'", line);
        return;
    }
    name = Value(tokenLine.tokens[2]);
}

void StubAnalyzer::AnalyzeReturns(const TokenLine& tokenLine) {
    if (tokenLine.tokens.size() != 3) {
        LOG_ERROR("line %d: Wrong syntax, use ':returns [void|float|vec2|vec3|vec4]'", line);
        return;
    }
    returns = TokenToType(tokenLine.tokens[2]);
}

void StubAnalyzer::AnalyzeParam(const TokenLine& tokenLine) {
    if (tokenLine.tokens.size() < 4) {
        LOG_ERROR("line %d: Wrong syntax, use ':param <type> <name>'", line);
        return;
    }
    StubParameter parameter;
    parameter.type = TokenToType(tokenLine.tokens[2]);
    parameter.name = Value(tokenLine.tokens[3]);
    params.push_back(std::move(parameter));
}

void StubAnalyzer::AnalyzeVariable(const TokenLine& tokenLine, std::vector<StubVariable>& list) {
    if (tokenLine.tokens.size() < 4) {
        LOG_ERROR("line %d: Wrong syntax", line);
        return;
    }
    const ParamType type = TokenToType(tokenLine.tokens[2]);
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
    const Token& typeToken = tokenLine.tokens[2];
    const ParamType type = TokenToType(typeToken);
    const std::string globalName(Value(tokenLine.tokens[3]));

    if (type == ParamType::Sampler) {
        const int index = GlobalNames::FindSampler(globalName);
        if (index < 0) {
            LOG_ERROR("line %d: Unrecognized global sampler '%s'.", line, globalName.c_str());
            return;
        }
        // The sampler flavour comes from the declaration; the table does not
        // constrain it.
        globalSamplers.push_back({globalName, index, typeToken.kind == TokenKind::Sampler2DMS,
                                  typeToken.kind == TokenKind::Sampler2DShadow});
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
    if (valueType != GlobalNames::UniformType(index)) {
        LOG_ERROR("line %d: wrong type for global uniform '%s'.", line, globalName.c_str());
        return;
    }
    globalUniforms.push_back({valueType, globalName, index});
}

ParamType StubAnalyzer::TokenToType(const Token& token) {
    switch (token.kind) {
    case TokenKind::Void:
        return ParamType::Void;
    case TokenKind::Float:
        return ParamType::Float;
    case TokenKind::Vec2:
        return ParamType::Vec2;
    case TokenKind::Vec3:
        return ParamType::Vec3;
    case TokenKind::Vec4:
        return ParamType::Vec4;
    case TokenKind::Mat4:
        return ParamType::Mat4;
    case TokenKind::Sampler2D:
    case TokenKind::Sampler2DMS:
    case TokenKind::Sampler2DShadow:
        return ParamType::Sampler;
    case TokenKind::Image2D:
        return ParamType::Image2D;
    case TokenKind::Buffer:
        return ParamType::Buffer;
    default: {
        const std::string word(Value(token));
        LOG_ERROR("line %d: Wrong type '%s'", line, word.c_str());
        return ParamType::Invalid;
    }
    }
}
