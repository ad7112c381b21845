#pragma once

#include "math/Quaternion.h"
#include "math/Vector.h"

// A 4x4 float matrix stored row by row: m[r * 4 + c] is row r, column c, so a
// translation lives in m[3], m[7], m[11]. Shaders receive it exactly as stored.
// Every builder below follows a fixed formula; the results are bit-exact
// inputs of uploads and tests, so do not "simplify" the arithmetic.
struct Matrix {
    float m[16];

    // The identity.
    Matrix();

    static Matrix Identity();
    static Matrix Translation(const Vec3& t);
    static Matrix Scale(const Vec3& s);
    // Rotation by angle (radians) about axis; the axis is not normalised.
    static Matrix RotationAxis(float angle, const Vec3& axis);
    // The quaternion is not normalised.
    static Matrix FromQuaternion(const Quaternion& q);
    // Rows (x, -eye.x), (y, -eye.y), (f, -eye.z), (0, 0, 0, 1) where f is the
    // viewing direction; an up vector parallel to it is rotated (y, z, x).
    static Matrix LookAt(const Vec3& eye, const Vec3& target, const Vec3& up);
    // Note the order: far before near. A point at z = -near maps to depth -1.
    static Matrix Perspective(float fovY, float farDistance, float nearDistance, float aspect);
    // For y growing downwards: top maps to +1, bottom to -1.
    static Matrix Ortho2D(float left, float top, float right, float bottom);
    static Matrix Ortho(float left, float bottom, float right, float top, float nearDistance,
                        float farDistance);
};

static_assert(sizeof(Matrix) == 64);

// P[r][c] = sum over k of A[r][k] * B[k][c].
Matrix Multiply(const Matrix& a, const Matrix& b);
inline Matrix operator*(const Matrix& a, const Matrix& b) {
    return Multiply(a, b);
}

// out[r] = sum over c of M[r][c] * v[c]; w = 0 ignores the translation.
Vec4 Transform(const Matrix& matrix, const Vec4& v);
