// The closed-form ray and wheel tests against Bullet's general ones: the same colliders in
// the same order, the same points, normals and distances up to the iterative tests'
// tolerance.
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/WheelCollider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace eng;

namespace {

constexpr float kDt = 0.02f;

// Restores the closed forms however a test ends.
struct ClosedForms {
    explicit ClosedForms(bool on) { PhysicsWorld::setClosedForms(on); }
    ~ClosedForms() { PhysicsWorld::setClosedForms(true); }
};

// A field of every shape the game uses: boxes turned and scaled unevenly, capsules along
// each axis, spheres, a mesh; still ones (packed), ones on bodies (compounds), triggers and
// a second layer.
struct Field {
    World world;
    std::vector<Collider*> colliders;

    explicit Field(unsigned seed) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> u(-1, 1);
        for (int i = 0; i < 36; ++i) {
            GameObject& g = world.createObject("Shape" + std::to_string(i));
            g.transform().setPosition({4 * u(rng), 3 * u(rng), 1.5f * u(rng)});
            // Some stay square to the axes, for rays along their faces.
            if (i % 8 != 5) g.transform().setRotation(math::euler(180 * u(rng), 180 * u(rng), 180 * u(rng)));
            if (i % 3 == 0) g.transform().setLocalScale({1 + 0.8f * u(rng), 1 + 0.8f * u(rng), 1 + 0.8f * u(rng)});
            Collider* c = nullptr;
            switch (i % 4) {
            case 0:
            case 1: {
                auto& box = g.addComponent<BoxCollider>();
                box.size = {0.2f + std::fabs(u(rng)), 0.2f + std::fabs(u(rng)), 0.2f + std::fabs(u(rng))};
                c = &box;
                break;
            }
            case 2: {
                auto& cap = g.addComponent<CapsuleCollider>();
                cap.radius = 0.1f + 0.2f * std::fabs(u(rng));
                cap.height = 0.3f + 1.2f * std::fabs(u(rng));
                cap.direction = i % 3;
                c = &cap;
                break;
            }
            default: {
                auto& sphere = g.addComponent<SphereCollider>();
                sphere.radius = 0.1f + 0.4f * std::fabs(u(rng));
                c = &sphere;
                break;
            }
            }
            if (i % 5 == 1) c->setTrigger(true);
            if (i % 7 == 3) g.setLayer(4);
            if (i % 6 == 2) {
                auto& rb = g.addComponent<Rigidbody>();
                rb.useGravity = false;
                rb.isKinematic = i % 12 == 2;
            }
            colliders.push_back(c);
        }
        // A body of several colliders: one compound.
        GameObject& crate = world.createObject("Crate");
        crate.transform().setPosition({1, -1, 0.3f});
        crate.transform().setRotation(math::euler(10, 30, 50));
        crate.addComponent<Rigidbody>().useGravity = false;
        for (int k = 0; k < 3; ++k) {
            GameObject& part = world.createObject("Part" + std::to_string(k), &crate.transform());
            part.transform().setLocalPosition({0.5f * k, 0.2f * k, 0});
            part.addComponent<BoxCollider>().size = {0.4f, 0.3f, 0.5f};
            colliders.push_back(part.getComponent<Collider>());
        }
        GameObject& mesh = world.createObject("Mesh");
        mesh.transform().setPosition({-2, -2.5f, 0});
        mesh.addComponent<MeshCollider>().setExtrudedPolygon({{0, 0}, {2, 0.5f}, {2, -0.5f}, {0, -0.6f}}, 1.0f);
        colliders.push_back(mesh.getComponent<Collider>());
        PhysicsWorld::of(world).step(kDt);
    }
};

struct Ray {
    Vec3 origin, direction;
    float distance;
};

// Rays through the field from everywhere, many starting inside a shape, some along the
// axes (parallel to faces), some ending short.
std::vector<Ray> rays(unsigned seed, const Field& field, int count) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1, 1);
    std::vector<Ray> out;
    for (int i = 0; i < count; ++i) {
        Vec3 origin{6 * u(rng), 4 * u(rng), 2.5f * u(rng)};
        if (i % 4 == 0) origin = field.colliders[static_cast<size_t>(i / 4) % field.colliders.size()]->transform().position();
        Vec3 dir{u(rng), u(rng), u(rng)};
        if (i % 5 == 0) dir = Vec3(0, 0, 0), dir[i % 3] = u(rng) < 0 ? -1 : 1;
        if (glm::length(dir) < 1e-3f) dir = {0, -1, 0};
        const float distance = i % 3 == 0 ? 2 + 6 * std::fabs(u(rng)) : Physics::kInfinity;
        out.push_back({origin, dir, distance});
    }
    return out;
}

// Bullet's ray test stops once within 1 cm of the surface, so its hit may come a little
// early; the closed form's lies on the surface, with the outward normal.
constexpr float kBulletReach = 0.011f;

void expectSameHit(const RaycastHit& fast, const RaycastHit& plain, const Vec3& dir, const std::string& where) {
    ASSERT_EQ(fast.collider, plain.collider) << where;
    EXPECT_EQ(fast.transform, plain.transform) << where;
    EXPECT_EQ(fast.rigidbody, plain.rigidbody) << where;
    if (fast.collider->shape() == Collider::Shape::Mesh) {
        EXPECT_EQ(fast.distance, plain.distance) << where << ": Bullet's own test on both sides";
        return;
    }
    const Collider& c = *fast.collider;
    const Vec3 out = fast.point + fast.normal * 1e-3f, in = fast.point - fast.normal * 1e-3f;
    EXPECT_NEAR(glm::length(c.closestPoint(out) - out), 1e-3f, 2e-4f) << where << ": on the surface, facing out";
    EXPECT_LT(glm::length(c.closestPoint(in) - in), 1e-4f) << where << ": on the surface, facing out";
    EXPECT_LT(glm::dot(fast.normal, dir), 1e-4f) << where;
    EXPECT_LE(plain.distance, fast.distance + 1e-4f) << where << ": Bullet's never comes later";
    EXPECT_LT(glm::length(c.closestPoint(plain.point) - plain.point), kBulletReach) << where;
}

std::string describe(unsigned seed, const Ray& r) {
    return "seed " + std::to_string(seed) + ", ray from (" + std::to_string(r.origin.x) + ", " +
           std::to_string(r.origin.y) + ", " + std::to_string(r.origin.z) + ") along (" +
           std::to_string(r.direction.x) + ", " + std::to_string(r.direction.y) + ", " +
           std::to_string(r.direction.z) + ")";
}

bool insideAny(const Collider& c, const Vec3& from, const Vec3& dir, float lo, float hi) {
    for (float t = lo; t <= hi; t += 1e-4f) {
        const Vec3 p = from + dir * t;
        if (c.closestPoint(p) == p) return true;
    }
    return false;
}

// Bullet's general ray test has two faults the closed form does not share: it may report a
// shape that the ray passes within its reach of without entering, and it misses a shape
// that the ray starts within its reach of. Each must be just that.
bool bulletsPhantom(const RaycastHit& plain, const Vec3& dir) {
    return !insideAny(*plain.collider, plain.point, dir, -0.2f, 0.2f);
}
bool bulletMissesItFromNearby(const RaycastHit& fast, const Vec3& dir) {
    return fast.distance < kBulletReach && insideAny(*fast.collider, fast.point, dir, 1e-4f, 0.05f);
}

template <class Query>
auto both(Query&& query) {
    decltype(query()) fast, plain;
    {
        ClosedForms on(true);
        fast = query();
    }
    {
        ClosedForms off(false);
        plain = query();
    }
    return std::pair{fast, plain};
}

} // namespace

TEST(PhysicsClosedForms, EveryHitOfARayMatchesBulletsTestInOrder) {
    int faults = 0;
    for (unsigned seed : {1u, 2u, 3u}) {
        Field field(seed);
        int hits = 0, inside = 0;
        for (const Ray& r : rays(seed * 7, field, 400)) {
            const Vec3 dir = glm::normalize(r.direction);
            for (const auto& filter : {std::pair{Layers::kAll, QueryTriggers::UseGlobal},
                                       std::pair{Layers::mask(0), QueryTriggers::Ignore}}) {
                // Not a structured binding: the web build's compiler cannot capture one.
                const auto mask = filter.first;
                const auto triggers = filter.second;
                auto [fast, plain] = both([&] { return Physics::raycastAll(r.origin, r.direction, r.distance, mask, triggers); });
                // Both in the order Bullet's traversal finds them.
                size_t k = 0, j = 0;
                while (k < fast.size() || j < plain.size()) {
                    const std::string where = describe(seed, r);
                    if (k < fast.size() && j < plain.size() && fast[k].collider == plain[j].collider) {
                        const RaycastHit& f = fast[k++];
                        expectSameHit(f, plain[j++], dir, where + ", " + f.collider->gameObject().name());
                        EXPECT_FALSE(triggers == QueryTriggers::Ignore && f.collider->isTrigger);
                        EXPECT_TRUE(Layers::mask(f.collider->gameObject().layer()) & mask);
                    } else if (j < plain.size() && bulletsPhantom(plain[j], dir)) {
                        ++j, ++faults;
                    } else if (k < fast.size() && bulletMissesItFromNearby(fast[k], dir)) {
                        ++k, ++faults;
                    } else {
                        FAIL() << where << ": not the same colliders in the same order";
                    }
                }
                hits += static_cast<int>(fast.size());
            }
            for (Collider* c : field.colliders)
                if (c->closestPoint(r.origin) == r.origin) ++inside;
        }
        EXPECT_GT(hits, 100) << "the rays meet the field";
        EXPECT_GT(inside, 50) << "many start inside a shape";
    }
    EXPECT_LT(faults, 40) << "Bullet's faults are rare";
}

TEST(PhysicsClosedForms, NearestHitWithAFilterMatchesBulletsTest) {
    for (unsigned seed : {4u, 5u}) {
        Field field(seed);
        // Every other shape is wanted, so the nearest wanted one often lies behind another.
        auto wanted = [](const Collider& c) { return c.gameObject().name().back() % 2 == 0; };
        int hits = 0;
        for (const Ray& r : rays(seed * 11, field, 400)) {
            auto [fast, plain] = both([&] {
                RaycastHit h;
                return Physics::raycast(r.origin, r.direction, h, r.distance, wanted) ? h : RaycastHit{};
            });
            const Vec3 dir = glm::normalize(r.direction);
            if (fast.collider != plain.collider && ((plain.collider && bulletsPhantom(plain, dir)) ||
                                                    (fast.collider && bulletMissesItFromNearby(fast, dir))))
                continue;
            ASSERT_EQ(fast.collider, plain.collider) << describe(seed, r);
            if (!fast.collider) continue;
            ++hits;
            EXPECT_TRUE(wanted(*fast.collider));
            expectSameHit(fast, plain, glm::normalize(r.direction), describe(seed, r));
        }
        EXPECT_GT(hits, 25);
    }
}

TEST(PhysicsClosedForms, BoxSweepsMatchBulletsTests) {
    int met = 0, any = 0;
    for (unsigned seed : {6u, 7u}) {
        Field field(seed);
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> u(-1, 1);
        for (const Ray& r : rays(seed * 13, field, 300)) {
            const Vec3 half{0.05f + 0.3f * std::fabs(u(rng)), 0.05f + 0.3f * std::fabs(u(rng)), 0.05f + 0.3f * std::fabs(u(rng))};
            const Quat turn = u(rng) < 0 ? math::identity() : math::euler(180 * u(rng), 180 * u(rng), 180 * u(rng));
            // Short probes as the game's ground checks, and long sweeps.
            const float distance = u(rng) < 0 ? 0.05f + 0.2f * std::fabs(u(rng)) : 4 * std::fabs(u(rng));
            auto [fast, plain] = both([&] { return Physics::boxCastAll(r.origin, half, r.direction, turn, distance); });
            ASSERT_EQ(fast.size(), plain.size()) << describe(seed, r);
            for (size_t i = 0; i < fast.size(); ++i) {
                ASSERT_EQ(fast[i].collider, plain[i].collider) << describe(seed, r);
                EXPECT_EQ(fast[i].distance, plain[i].distance) << describe(seed, r);
                EXPECT_EQ(fast[i].point, plain[i].point) << describe(seed, r);
            }
            met += !fast.empty();
            auto wanted = [](const Collider& c) { return c.gameObject().name().back() % 3 == 0; };
            auto [fastAny, plainAny] = both([&] {
                return Physics::boxCastAny(r.origin, half, r.direction, turn, distance, wanted);
            });
            EXPECT_EQ(fastAny, plainAny) << describe(seed, r);
            any += fastAny;
        }
    }
    EXPECT_GT(met, 100);
    EXPECT_GT(any, 50);
}
