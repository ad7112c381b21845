/*
 * Builds row-major 4x4 matrices, each starting from the identity constructor or from the all-zero
 * helper and then writing only the entries its formula needs. Multiply and Transform combine
 * matrices and vectors row by row. LookAt is the only builder that calls Multiply: it places the
 * eye offset through a translation matrix. The projections start from zero because their bottom
 * rows differ from the identity's.
 */
#include "math/Matrix.h"

#include <cmath>

namespace {

// Starts from the identity that the constructor makes, then overwrites every entry. The projection
// builders use it because their diagonals are not all ones.
Matrix Zero() {
    Matrix z;
    for (float& e : z.m) {
        e = 0.0f;
    }
    return z;
}

} // namespace

Matrix::Matrix() {
    for (int i = 0; i < 16; ++i) {
        // Indices 0, 5, 10 and 15, where i % 5 == 0, are the diagonal of a row-major 4x4.
        m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    }
}

Matrix Matrix::Identity() {
    return Matrix();
}

Matrix Matrix::Translation(const Vec3& t) {
    Matrix r;
    r.m[3] = t.x;
    r.m[7] = t.y;
    r.m[11] = t.z;
    return r;
}

Matrix Matrix::Scale(const Vec3& s) {
    Matrix r;
    r.m[0] = s.x;
    r.m[5] = s.y;
    r.m[10] = s.z;
    return r;
}

Matrix Matrix::RotationAxis(float angle, const Vec3& axis) {
    float x = axis.x;
    float y = axis.y;
    float z = axis.z;
    float s = std::sin(angle);
    float c = std::cos(angle);
    float e = 1.0f - c;
    Matrix r;
    // With angle 0, s and e are both 0, so the diagonal is 1 and every off-diagonal term vanishes,
    // giving the identity. A non-unit axis scales the e terms.
    r.m[0] = x * x * e + c;
    r.m[1] = y * x * e - z * s;
    r.m[2] = y * s + z * x * e;
    r.m[4] = z * s + y * x * e;
    r.m[5] = y * y * e + c;
    r.m[6] = z * y * e - x * s;
    r.m[8] = z * x * e - y * s;
    r.m[9] = x * s + z * y * e;
    r.m[10] = z * z * e + c;
    return r;
}

Matrix Matrix::FromQuaternion(const Quaternion& q) {
    float w = q.w;
    float x = q.x;
    float y = q.y;
    float z = q.z;
    Matrix r;
    // A non-unit quaternion scales the 3x3 part: q = (2, 0, 0, 0) gives 4 on that diagonal, while
    // m[15] stays 1.
    r.m[0] = w * w + x * x - y * y - z * z;
    r.m[1] = 2.0f * (x * y - w * z);
    r.m[2] = 2.0f * (x * z + w * y);
    r.m[4] = 2.0f * (x * y + w * z);
    r.m[5] = w * w - x * x + y * y - z * z;
    r.m[6] = 2.0f * (y * z - w * x);
    r.m[8] = 2.0f * (x * z - w * y);
    r.m[9] = 2.0f * (y * z + w * x);
    r.m[10] = w * w - x * x - y * y + z * z;
    return r;
}

Matrix Matrix::LookAt(const Vec3& eye, const Vec3& target, const Vec3& up) {
    Vec3 f = Normalize(target - eye);
    Vec3 z = -f;
    float upLength = Length(up);
    Vec3 u(up.x / upLength, up.y / upLength, up.z / upLength);
    Vec3 s = Cross(u, z);
    // Example: eye at the origin, target (0, 5, 0) and up (0, 1, 0) give s = 0. The swap turns up
    // into (1, 0, 0), so s becomes (0, 0, -1).
    if (static_cast<double>(Length(s)) < static_cast<double>(0.001f)) {
        // Up runs along the viewing direction: any other direction will do.
        u = Vec3(u.y, u.z, u.x);
        s = Cross(u, z);
    }
    float sLength = Length(s);
    Vec3 x(s.x / sLength, s.y / sLength, s.z / sLength);
    Vec3 y = Cross(x, z);

    Matrix basis;
    basis.m[0] = x.x;
    basis.m[1] = x.y;
    basis.m[2] = x.z;
    basis.m[4] = y.x;
    basis.m[5] = y.y;
    basis.m[6] = y.z;
    basis.m[8] = f.x;
    basis.m[9] = f.y;
    basis.m[10] = f.z;
    // The translation goes on the left. Because basis's last row is (0, 0, 0, 1), the product
    // keeps the basis rows and writes -eye into the fourth column. The other order would put basis
    // times -eye there instead.
    return Multiply(Translation(-eye), basis);
}

Matrix Matrix::Perspective(float fovY, float farDistance, float nearDistance, float aspect) {
    float t = std::tan(fovY * 0.5f);
    Matrix r = Zero();
    r.m[0] = (1.0f / t) / aspect;
    r.m[5] = 1.0f / t;
    // Example: near 1 and far 3 give m[10] = -2 and m[11] = -3, and m[14] makes w equal -z. So z =
    // -3 maps to 3 / 3 = +1, and z = -1 maps to -1 / 1 = -1.
    r.m[10] = (farDistance + nearDistance) / (nearDistance - farDistance);
    r.m[11] = (farDistance + farDistance) * nearDistance / (nearDistance - farDistance);
    r.m[14] = -1.0f;
    return r;
}

Matrix Matrix::Ortho2D(float left, float top, float right, float bottom) {
    Matrix r = Zero();
    r.m[0] = 2.0f / (right - left);
    r.m[3] = -(left + right) / (right - left);
    // Example: top 0 and bottom 2 give m[5] = -1 and m[7] = 1, so y = 0 maps to +1 and y = 2 maps
    // to -1.
    r.m[5] = -2.0f / (bottom - top);
    r.m[7] = (top + bottom) / (bottom - top);
    r.m[10] = -1.0f;
    r.m[15] = 1.0f;
    return r;
}

Matrix Matrix::Ortho(float left, float bottom, float right, float top, float nearDistance,
                     float farDistance) {
    Matrix r = Zero();
    r.m[0] = 2.0f / (right - left);
    r.m[3] = -(left + right) / (right - left);
    r.m[5] = 2.0f / (top - bottom);
    r.m[7] = -(top + bottom) / (top - bottom);
    r.m[10] = -2.0f / (farDistance - nearDistance);
    r.m[11] = -(nearDistance + farDistance) / (farDistance - nearDistance);
    r.m[15] = 1.0f;
    return r;
}

Matrix Multiply(const Matrix& a, const Matrix& b) {
    Matrix p;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            p.m[r * 4 + c] = a.m[r * 4 + 0] * b.m[0 * 4 + c] + a.m[r * 4 + 1] * b.m[1 * 4 + c] +
                             a.m[r * 4 + 2] * b.m[2 * 4 + c] + a.m[r * 4 + 3] * b.m[3 * 4 + c];
        }
    }
    return p;
}

Vec4 Transform(const Matrix& matrix, const Vec4& v) {
    const float* m = matrix.m;
    return Vec4(m[0] * v.x + m[1] * v.y + m[2] * v.z + m[3] * v.w,
                m[4] * v.x + m[5] * v.y + m[6] * v.z + m[7] * v.w,
                m[8] * v.x + m[9] * v.y + m[10] * v.z + m[11] * v.w,
                m[12] * v.x + m[13] * v.y + m[14] * v.z + m[15] * v.w);
}
