#pragma once

#include "gfx/ValueType.h"

// Types of stub parameters, globals and interface variables.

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
