/*
 * Checks the float vector types' equality, component-wise arithmetic, cross product and
 * normalisation, including how signed zero and NaN pass through them.
 */
#include "math/Vector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {
// A quiet NaN, used to show that equality follows float == on each component.
const float NaN = std::numeric_limits<float>::quiet_NaN();
}

TEST(Vector, EqualityIsIeeePerComponent) {
    struct Case {
        bool actual;
        bool expected;
        const char* what;
    };
    const Case cases[] = {
        {Vec2(1, NaN) == Vec2(1, NaN), false, "NaN never equals itself (Vec2)"},
        {Vec3(NaN, 0, 0) == Vec3(NaN, 0, 0), false, "NaN never equals itself (Vec3)"},
        {Vec4(0, 0, 0, NaN) == Vec4(0, 0, 0, NaN), false, "NaN in w (Vec4)"},
        {Vec3(0, 0, 0) == Vec3(-0.0f, 0, 0), true, "+0 equals -0"},
        {Vec2(-0.0f, -0.0f) == Vec2(0, 0), true, "+0 equals -0 (Vec2)"},
        {Vec4(1, 2, 3, 4) == Vec4(1, 2, 3, 4), true, "equal components"},
        {Vec4(1, 2, 3, 4) == Vec4(1, 2, 3, 5), false, "w differs"},
        {Vec3(1, 2, 3) == Vec3(1, 2, 4), false, "z differs"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.actual, c.expected) << c.what;
    }
}

TEST(Vector, ComponentWiseOperations) {
    EXPECT_EQ(Vec2(6, 8) / Vec2(2, 4), Vec2(3, 2));
    EXPECT_EQ(Vec3(1, 2, 3) + Vec3(10, 20, 30), Vec3(11, 22, 33));
    EXPECT_EQ(Vec3(1, 2, 3) - Vec3(10, 20, 30), Vec3(-9, -18, -27));
    EXPECT_EQ(Vec3(1, -2, 3) * 2.0f, Vec3(2, -4, 6));
    EXPECT_EQ(-Vec3(1, -2, 3), Vec3(-1, 2, -3));
}

TEST(Vector, NegationFlipsTheSignOfZero) {
    // Unary minus negates each component rather than subtracting it from zero: 0 becomes -0 and -0
    // becomes +0, whereas 0 - 0 would give +0 for both.
    Vec3 n = -Vec3(0, -0.0f, 0);
    EXPECT_TRUE(std::signbit(n.x));
    EXPECT_FALSE(std::signbit(n.y));
    EXPECT_TRUE(std::signbit(n.z));
}

TEST(Vector, CrossFollowsTheRightHandRule) {
    EXPECT_EQ(Cross(Vec3(1, 0, 0), Vec3(0, 1, 0)), Vec3(0, 0, 1));
    EXPECT_EQ(Cross(Vec3(0, 1, 0), Vec3(0, 0, 1)), Vec3(1, 0, 0));
    EXPECT_EQ(Cross(Vec3(0, 0, 1), Vec3(1, 0, 0)), Vec3(0, 1, 0));
    // Worked: (2*6 - 3*5, 3*4 - 1*6, 1*5 - 2*4) = (-3, 6, -3).
    EXPECT_EQ(Cross(Vec3(1, 2, 3), Vec3(4, 5, 6)), Vec3(-3, 6, -3));
}

TEST(Vector, Normalize) {
    EXPECT_EQ(Normalize(Vec3(3, 0, 4)), Vec3(0.6f, 0, 0.8f));
    EXPECT_EQ(Normalize(Vec3(0, -2, 0)), Vec3(0, -1, 0));
    // A zero vector has length 0 and yields non-finite components, not a zero vector or an error.
    Vec3 zero = Normalize(Vec3(0, 0, 0));
    EXPECT_FALSE(std::isfinite(zero.x));
    EXPECT_FALSE(std::isfinite(zero.y));
    EXPECT_FALSE(std::isfinite(zero.z));
}
