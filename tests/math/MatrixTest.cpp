/*
 * Checks the 4x4 float matrix helpers against hand-worked numbers: the identity default, the
 * builders for translation, scale, rotation, look-at and projections, the product and the
 * transform of homogeneous points. Elements are read through the flat array m in row-major order,
 * m[4 * row + col], and Transform multiplies the matrix by a column vector, so a product applies
 * its right operand first. ExpectNear and FromRows are the shared helpers: one compares element by
 * element within a tolerance, the other writes literal rows into m.
 */
#include "math/Matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

const float Pi = std::numbers::pi_v<float>;

// Compares components against an absolute tolerance; the default 1e-6 suits values near 1, and
// callers that chain several rotations pass a looser one.
void ExpectNear(const Vec4& actual, const Vec4& expected, const char* what, float tolerance = 1e-6f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
    EXPECT_NEAR(actual.w, expected.w, tolerance) << what;
}

// The element index goes into the failure message so that a mismatch points at its row and column.
void ExpectNear(const Matrix& actual, const Matrix& expected, const char* what, float tolerance = 1e-6f) {
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(actual.m[i], expected.m[i], tolerance) << what << ", element " << i;
    }
}

// Writes the values into m in order, row by row; entries past the end of the list keep the
// identity defaults of the freshly built matrix.
Matrix FromRows(std::initializer_list<float> values) {
    Matrix r;
    int i = 0;
    for (float v : values) {
        r.m[i++] = v;
    }
    return r;
}

} // namespace

TEST(Matrix, DefaultIsIdentityAndBuildersUseRowMajorLayout) {
    Matrix identity;
    for (int i = 0; i < 16; ++i) {
        // With four elements to a row, indices 0, 5, 10 and 15 are the diagonal.
        EXPECT_EQ(identity.m[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
    }
    Matrix t = Matrix::Translation(Vec3(1, 2, 3));
    // The offset sits in the last column (m[3], m[7], m[11]) and not in the bottom row, which is
    // what the row-major layout means here.
    EXPECT_EQ(t.m[3], 1.0f);
    EXPECT_EQ(t.m[7], 2.0f);
    EXPECT_EQ(t.m[11], 3.0f);
    EXPECT_EQ(t.m[12], 0.0f);
    EXPECT_EQ(t.m[15], 1.0f);
}

TEST(Matrix, TransformPoints) {
    struct Case {
        const char* what;
        Matrix matrix;
        Vec4 in;
        Vec4 out;
    };
    // Products apply the right operand first: for translation times scale, (1, 1, 1) is scaled to
    // (2, 2, 2) and then moved to (3, 2, 2); the other order moves it to (2, 1, 1) and then scales
    // it to (4, 2, 2).
    const Case cases[] = {
        {"translation moves a point", Matrix::Translation(Vec3(1, 2, 3)), Vec4(0, 0, 0, 1), Vec4(1, 2, 3, 1)},
        {"translation ignores a direction", Matrix::Translation(Vec3(1, 2, 3)), Vec4(5, 6, 7, 0),
         Vec4(5, 6, 7, 0)},
        {"scale", Matrix::Scale(Vec3(2, 3, 4)), Vec4(1, 1, 1, 1), Vec4(2, 3, 4, 1)},
        {"scale first, then translate", Matrix::Translation(Vec3(1, 0, 0)) * Matrix::Scale(Vec3(2, 2, 2)),
         Vec4(1, 1, 1, 1), Vec4(3, 2, 2, 1)},
        {"translate first, then scale", Matrix::Scale(Vec3(2, 2, 2)) * Matrix::Translation(Vec3(1, 0, 0)),
         Vec4(1, 1, 1, 1), Vec4(4, 2, 2, 1)},
    };
    for (const Case& c : cases) {
        // Exact equality holds here because every input and every result is a small integer.
        EXPECT_EQ(Transform(c.matrix, c.in), c.out) << c.what;
    }
}

TEST(Matrix, MultiplyIsRowTimesColumn) {
    Matrix a = FromRows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    Matrix b = FromRows({17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32});
    // Each entry is a row of a times a column of b; the first is 1*17 + 2*21 + 3*25 + 4*29 = 250.
    Matrix expected =
        FromRows({250, 260, 270, 280, 618, 644, 670, 696, 986, 1028, 1070, 1112, 1354, 1412, 1470, 1528});
    Matrix p = Multiply(a, b);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(p.m[i], expected.m[i]) << i;
    }
    a = Multiply(a, b); // the result may replace the left operand
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(a.m[i], expected.m[i]) << i;
    }
}

TEST(Matrix, RotationAxis) {
    struct Case {
        const char* what;
        float angle;
        Vec3 axis;
        Vec4 in;
        Vec4 out;
    };
    const Case cases[] = {
        {"quarter turn about Z takes X to Y", Pi / 2, Vec3(0, 0, 1), Vec4(1, 0, 0, 0), Vec4(0, 1, 0, 0)},
        {"quarter turn about X takes Y to Z", Pi / 2, Vec3(1, 0, 0), Vec4(0, 1, 0, 0), Vec4(0, 0, 1, 0)},
        {"quarter turn about Y takes Z to X", Pi / 2, Vec3(0, 1, 0), Vec4(0, 0, 1, 0), Vec4(1, 0, 0, 0)},
        {"the translation column stays empty", Pi / 3, Vec3(0, 0, 1), Vec4(0, 0, 0, 1), Vec4(0, 0, 0, 1)},
    };
    for (const Case& c : cases) {
        // The sine and cosine of Pi / 2 are not exactly 1 and 0 in float, so these cases compare
        // with a tolerance.
        ExpectNear(Transform(Matrix::RotationAxis(c.angle, c.axis), c.in), c.out, c.what);
    }
    // The axis is used as given: a half turn about (2, 0, 0) has m[0] = 4 * 2 - 1.
    EXPECT_NEAR(Matrix::RotationAxis(Pi, Vec3(2, 0, 0)).m[0], 7.0f, 1e-5f);
}

TEST(Matrix, QuaternionsAndEulerOrder) {
    Quaternion q = Quaternion::FromEuler(0, 0, 0);
    EXPECT_EQ(q.w, 1.0f);
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_EQ(q.y, 0.0f);
    EXPECT_EQ(q.z, 0.0f);
    Matrix identity = Matrix::FromQuaternion(q);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(identity.m[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
    }

    // X first, then Y, then Z: with column vectors that is Rz * Ry * Rx.
    struct Case {
        float ax, ay, az;
    };
    const Case cases[] = {
        {0.3f, 0, 0}, {0, -0.7f, 0}, {0, 0, 1.1f}, {0.3f, -0.7f, 1.1f}, {Pi / 2, Pi / 2, 0}};
    for (const Case& c : cases) {
        Matrix expected = Matrix::RotationAxis(c.az, Vec3(0, 0, 1)) *
                          Matrix::RotationAxis(c.ay, Vec3(0, 1, 0)) *
                          Matrix::RotationAxis(c.ax, Vec3(1, 0, 0));
        // Three composed rotations gather more rounding than one, hence the looser 1e-5.
        ExpectNear(Matrix::FromQuaternion(Quaternion::FromEuler(c.ax, c.ay, c.az)), expected, "Euler", 1e-5f);
    }

    // Not normalised: a quaternion of length 2 scales by 4.
    EXPECT_EQ(Matrix::FromQuaternion(Quaternion(2, 0, 0, 0)).m[0], 4.0f);
}

TEST(Matrix, LookAt) {
    struct Case {
        const char* what;
        Vec3 eye, target, up;
        Matrix expected;
    };
    // The fourth column of each expected matrix is the eye negated as given, for example (-1, -2,
    // -3) for eye (1, 2, 3), not the eye taken through the rotation rows.
    const Case cases[] = {
        {"looking down -Z", Vec3(0, 0, 5), Vec3(0, 0, 0), Vec3(0, 1, 0),
         FromRows({1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, -5, 0, 0, 0, 1})},
        {"up parallel to the view takes the rotated up", Vec3(0, 5, 0), Vec3(0, 0, 0), Vec3(0, 1, 0),
         FromRows({0, 0, 1, 0, -1, 0, 0, -5, 0, -1, 0, 0, 0, 0, 0, 1})},
        {"an unnormalised up gives the same frame", Vec3(0, 0, 5), Vec3(0, 0, 0), Vec3(0, 7, 0),
         FromRows({1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, -5, 0, 0, 0, 1})},
        {"translation is not rotated", Vec3(1, 2, 3), Vec3(1, 2, 2), Vec3(0, 1, 0),
         FromRows({1, 0, 0, -1, 0, -1, 0, -2, 0, 0, -1, -3, 0, 0, 0, 1})},
    };
    for (const Case& c : cases) {
        Matrix m = Matrix::LookAt(c.eye, c.target, c.up);
        for (int i = 0; i < 16; ++i) {
            // With up parallel to the view, their cross product is zero and normalising it gives
            // non-finite values; this check catches that before the element comparison.
            EXPECT_TRUE(std::isfinite(m.m[i])) << c.what << ", element " << i;
        }
        ExpectNear(m, c.expected, c.what);
    }
}

TEST(Matrix, Perspective) {
    // m[0] and m[5] are 1 because the tangent of half of Pi / 2 is 1; m[14] = -1 makes the output
    // w the negated input z, and m[15] = 0 leaves no constant term in w.
    Matrix p = Matrix::Perspective(Pi / 2, 1, 101, 1);
    struct Case {
        int index;
        float value;
    };
    const Case cases[] = {{0, 1.0f}, {5, 1.0f}, {10, 1.02f}, {11, 2.02f}, {14, -1.0f}, {15, 0.0f},
                          {1, 0.0f}, {3, 0.0f}, {7, 0.0f},   {12, 0.0f},  {13, 0.0f}};
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(p.m[c.index], c.value) << "m[" << c.index << "]";
    }
    // The last argument divides m[0]: 2 halves it to 0.5.
    EXPECT_FLOAT_EQ(Matrix::Perspective(Pi / 2, 1, 101, 2).m[0], 0.5f);

    // Far comes first: near maps to depth -1, far to +1.
    Matrix q = Matrix::Perspective(1.0f, 100.0f, 1.0f, 1.5f);
    // Depth is z over w after the transform, so the checks below divide before comparing.
    Vec4 nearPoint = Transform(q, Vec4(0, 0, -1, 1));
    Vec4 farPoint = Transform(q, Vec4(0, 0, -100, 1));
    EXPECT_NEAR(nearPoint.z / nearPoint.w, -1.0f, 1e-6f);
    EXPECT_NEAR(farPoint.z / farPoint.w, 1.0f, 1e-6f);
}

TEST(Matrix, OrthographicProjections) {
    struct Case {
        const char* what;
        Matrix matrix;
        Vec4 in;
        Vec4 out;
    };
    // The 2D form flips y: the top edge at 0 maps to +1 and the bottom edge at 480 to -1.
    Matrix screen = Matrix::Ortho2D(0, 0, 640, 480); // left, top, right, bottom
    // Near and far are distances along -Z: z = -1 maps to depth -1 and z = -11 to +1.
    Matrix box = Matrix::Ortho(-2, -1, 2, 1, 1, 11); // left, bottom, right, top, near, far
    const Case cases[] = {
        {"2D top left", screen, Vec4(0, 0, 0, 1), Vec4(-1, 1, 0, 1)},
        {"2D bottom right", screen, Vec4(640, 480, 0, 1), Vec4(1, -1, 0, 1)},
        {"2D centre", screen, Vec4(320, 240, 0, 1), Vec4(0, 0, 0, 1)},
        {"2D depth is negated", screen, Vec4(0, 0, 0.5f, 1), Vec4(-1, 1, -0.5f, 1)},
        {"box left bottom near", box, Vec4(-2, -1, -1, 1), Vec4(-1, -1, -1, 1)},
        {"box right top far", box, Vec4(2, 1, -11, 1), Vec4(1, 1, 1, 1)},
    };
    for (const Case& c : cases) {
        ExpectNear(Transform(c.matrix, c.in), c.out, c.what);
    }
}
