#pragma once

// The type of a uniform-block member, a vertex attribute or a shader interface
// variable. The numbers are fixed: the shader builder and the stub analyzer use
// the same values.
enum class ValueType : int {
    Float = 0,
    Vec2 = 1,
    Vec3 = 2,
    Vec4 = 3,
    Mat4 = 4,
};

// Bytes one value of the type takes in a uniform block or a vertex: 4, 8, 12,
// 16, 64; 0 for anything outside the five types.
constexpr int ValueTypeSize(ValueType type) {
    switch (type) {
    case ValueType::Float:
        return 4;
    case ValueType::Vec2:
        return 8;
    case ValueType::Vec3:
        return 12;
    case ValueType::Vec4:
        return 16;
    case ValueType::Mat4:
        return 64;
    }
    return 0;
}
