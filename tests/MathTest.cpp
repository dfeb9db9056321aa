/*
 * Pins the engine's math and random helpers to values worked out by hand. The rotation tests lean
 * on what a quaternion does to a vector, since different angles can stand for the same rotation.
 * Each test builds its own inputs and shares only the vector comparison helper, so they can run in
 * any order.
 */
#include "engine/core/Random.h"
#include "engine/math/Math.h"

#include <gtest/gtest.h>

#include <set>

using namespace eng;

namespace {
void expectNear(const Vec3& a, const Vec3& b, float eps = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}
} // namespace

TEST(Math, EulerOrderIsZThenXThenY) {
    float c20 = std::cos(20 * math::kDeg2Rad), s20 = std::sin(20 * math::kDeg2Rad);
    // The -20 tilt about x lifts +z to (0, s20, c20), then the 90 turn about y carries the z part
    // onto x. With the turn first, the result would be plain +x.
    expectNear(math::forward(math::euler(-20, 90, 0)), Vec3(c20, s20, 0));
    // A positive turn about +y takes +z toward +x.
    expectNear(math::forward(math::euler(0, 90, 0)), Vec3(1, 0, 0));
    // z is applied first: right turns in the xy plane, then x tilts, then y turns.
    Quat q = math::euler(30, 40, 50);
    Quat manual = math::angleAxis(40, Vec3(0, 1, 0)) * math::angleAxis(30, Vec3(1, 0, 0)) * math::angleAxis(50, Vec3(0, 0, 1));
    expectNear(q * Vec3(1, 2, 3), manual * Vec3(1, 2, 3));
}

TEST(Math, EulerReadBackIsInZeroTo360) {
    const Vec3 cases[] = {{0, 0, 0}, {-20, 90, 0}, {30, -40, 170}, {10, 200, -90}, {89, 10, 0}, {-60, 0, 45}};
    for (const Vec3& e : cases) {
        Vec3 back = math::toEuler(math::euler(e));
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(back[i], 0.0f);
            EXPECT_LT(back[i], 360.0f);
        }
        // Same rotation, whatever the representation.
        expectNear(math::euler(back) * Vec3(1, 2, 3), math::euler(e) * Vec3(1, 2, 3), 1e-3f);
    }
    expectNear(math::toEuler(math::euler(-20, 90, 0)), Vec3(340, 90, 0), 1e-3f);
}

TEST(Math, RoundingTakesHalvesToEven) {
    const std::pair<float, int> cases[] = {{2.5f, 2}, {3.5f, 4}, {-2.5f, -2}, {0.5f, 0}, {1.5f, 2}, {2.51f, 3}, {-0.4f, 0}};
    for (auto [v, expected] : cases) EXPECT_EQ(math::roundToInt(v), expected) << v;
}

TEST(Math, AnglesAndInterpolation) {
    EXPECT_NEAR(math::angle(Vec3(1, 0, 0), Vec3(-1, 0, 0)), 180, 1e-4);
    EXPECT_NEAR(math::angle(Vec3(1, 0, 0), Vec3(0, 3, 0)), 90, 1e-4);
    // A zero vector has no direction; the answer must be exactly 0, not the NaN that dividing by
    // its length would give.
    EXPECT_EQ(math::angle(Vec3(0), Vec3(1, 0, 0)), 0);
    EXPECT_EQ(math::lerp(2.0f, 4.0f, 1.5f), 4.0f);
    EXPECT_EQ(math::lerp(2.0f, 4.0f, -1.0f), 2.0f);
}

TEST(Math, RayPlaneDistance) {
    // The normal comes first, then a point on the plane: the surface is z = 2, and a ray from z =
    // -3 travels 2 - (-3) = 5.
    math::Plane plane(Vec3(0, 0, -1), Vec3(0, 0, 2));
    float d = 0;
    EXPECT_TRUE(plane.raycast(math::Ray(Vec3(1, 1, -3), Vec3(0, 0, 1)), d));
    EXPECT_NEAR(d, 5, 1e-5);
    EXPECT_FALSE(plane.raycast(math::Ray(Vec3(1, 1, -3), Vec3(0, 0, -1)), d)); // behind
    EXPECT_FALSE(plane.raycast(math::Ray(Vec3(1, 1, -3), Vec3(1, 0, 0)), d));  // parallel
}

TEST(RandomTest, RangesAndReproducibility) {
    Random a(7), b(7);
    std::set<int> seen;
    bool sawLow = false, sawHigh = false;
    // If the floats are spread evenly, each outer band of 0.001 takes one draw in 2000, about ten
    // of these.
    for (int i = 0; i < 20000; ++i) {
        int n = a.range(3, 6);
        // b draws right after a with the same arguments, which keeps both generators at the same
        // place in their sequence.
        ASSERT_EQ(n, b.range(3, 6));
        ASSERT_GE(n, 3);
        ASSERT_LT(n, 6);
        seen.insert(n);
        float f = a.range(-1.0f, 1.0f);
        ASSERT_EQ(f, b.range(-1.0f, 1.0f));
        ASSERT_GE(f, -1.0f);
        ASSERT_LE(f, 1.0f);
        sawLow |= f < -0.999f;
        sawHigh |= f > 0.999f;
    }
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_TRUE(sawLow && sawHigh);
    EXPECT_EQ(a.range(5, 5), 5);
}
