/*
 * Keeps the one table of GLSL types the engine names and three lookups into it: by declaring word,
 * by the type enum reflection reports, and by parameter type with sampler kind. Each lookup scans
 * the rows in order and returns the first match, or null.
 */
#include "gfx/GLSLTypes.h"

#include <GL/glew.h>

namespace {

// Rows follow ParamType numbering from Void (0) to Buffer (8). The three sampler rows share
// ParamType::Sampler (6) and differ only in SamplerKind.
constexpr GLSLType TypeTable[] = {
    {"void", 0, ParamType::Void, SamplerKind::None, true},
    {"float", GL_FLOAT, ParamType::Float, SamplerKind::None, true},
    {"vec2", GL_FLOAT_VEC2, ParamType::Vec2, SamplerKind::None, true},
    {"vec3", GL_FLOAT_VEC3, ParamType::Vec3, SamplerKind::None, true},
    {"vec4", GL_FLOAT_VEC4, ParamType::Vec4, SamplerKind::None, true},
    {"mat4", GL_FLOAT_MAT4, ParamType::Mat4, SamplerKind::None, true},
    {"sampler2D", GL_SAMPLER_2D, ParamType::Sampler, SamplerKind::Plain, true},
    {"sampler2DMS", GL_SAMPLER_2D_MULTISAMPLE, ParamType::Sampler, SamplerKind::Multisample, true},
    {"sampler2DShadow", GL_SAMPLER_2D_SHADOW, ParamType::Sampler, SamplerKind::Shadow, true},
    {"image2D", GL_IMAGE_2D, ParamType::Image2D, SamplerKind::None, false},
    {"buffer", 0, ParamType::Buffer, SamplerKind::None, false},
};

} // namespace

std::span<const GLSLType> GLSLTypes() {
    return TypeTable;
}

const GLSLType* FindGLSLType(std::string_view word) {
    for (const GLSLType& type : TypeTable) {
        // The row's word is wrapped in a string_view, so this compares length and bytes, not
        // pointers.
        if (std::string_view(type.word) == word) {
            return &type;
        }
    }
    return nullptr;
}

const GLSLType* FindGLSLTypeOfGL(unsigned int glType) {
    // Zero is the glType of the void and buffer rows. Without this check, a zero would return the
    // void row.
    if (glType == 0) {
        return nullptr;
    }
    for (const GLSLType& type : TypeTable) {
        if (type.glType == glType) {
            return &type;
        }
    }
    return nullptr;
}

const GLSLType* FindGLSLType(ParamType param, SamplerKind sampler) {
    // Sampler with None, or a non-sampler with a kind other than None, matches no row and gives
    // null; Sampler with Shadow gives the sampler2DShadow row.
    for (const GLSLType& type : TypeTable) {
        if (type.param == param && type.sampler == sampler) {
            return &type;
        }
    }
    return nullptr;
}
