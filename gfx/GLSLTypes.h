#pragma once

#include "gfx/ValueType.h"

#include <span>
#include <string_view>

// What a stub parameter or return value is; the numbers are fixed.
enum class ParamType : int {
    Void = 0,
    Float = 1,
    Vec2 = 2,
    Vec3 = 3,
    Vec4 = 4,
    Mat4 = 5,
    Sampler = 6,
    Image2D = 7,
    Buffer = 8,
    Invalid = 9,
};

// True for Float to Mat4, the parameter types that have a value type.
constexpr bool HasValueType(ParamType type) {
    return type >= ParamType::Float && type <= ParamType::Mat4;
}

// The value type one below a parameter type; only meaningful when HasValueType(type).
constexpr ValueType ToValueType(ParamType type) {
    return static_cast<ValueType>(static_cast<int>(type) - 1);
}

// The parameter type one above a value type.
constexpr ParamType ToParamType(ValueType type) {
    return static_cast<ParamType>(static_cast<int>(type) + 1);
}

enum class SamplerKind : int { None, Plain, Multisample, Shadow };

// One GLSL type the engine names: the word stubs declare it with and the
// shader builder writes, the type enum program reflection reports for it,
// and what it is to a stub.
struct GLSLType {
    const char* word = "";
    unsigned int glType = 0; // 0: reflection never reports it
    ParamType param = ParamType::Invalid;
    SamplerKind sampler = SamplerKind::None;
    // The builder can declare a variable, return value or uniform of it by
    // its word alone; an image needs a format and a buffer is a block, which
    // the builder writes in its own way.
    bool declared = false;
};

// The one table of them, in stub-parameter order.
std::span<const GLSLType> GLSLTypes();
// Null when the word names no type of the table (it is matched whole and
// case-sensitively).
const GLSLType* FindGLSLType(std::string_view word);
// Null for a reflected type outside the table.
const GLSLType* FindGLSLTypeOfGL(unsigned int glType);
// The row of a parameter type and sampler flavour (None for every
// non-sampler, Plain for a plain sampler); null when there is none.
const GLSLType* FindGLSLType(ParamType param, SamplerKind sampler);
