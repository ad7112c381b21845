#pragma once

// A rotation quaternion, w first.
struct Quaternion {
    float w = 1.0f;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    Quaternion() = default;
    constexpr Quaternion(float w, float x, float y, float z) : w(w), x(x), y(y), z(z) {}

    // Rotation about X by ax, then about Y by ay, then about Z by az (radians).
    static Quaternion FromEuler(float ax, float ay, float az);
};

static_assert(sizeof(Quaternion) == 16);
