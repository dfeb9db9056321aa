// Physics: the engine's physics module on Bullet (float). Rigid bodies, colliders,
// triggers, wheels and joints are components (Rigidbody.h, Collider.h, WheelCollider.h,
// Joint.h); the world behind them is the PhysicsWorld system, created on first use.
// Bullet's headers stay inside this module.
//
// Queries below act on the current world (World::current()). A layer mask selects the
// layers of the collider's own object (default: every layer). Triggers are reported
// unless the trigger rule says Ignore. A ray that starts inside a collider does not hit
// it. Bodies whose collision detection is off are invisible to queries.
//
// A hit's transform is the collider's rigid body's transform when it has one, else the
// collider's own. Hit pointers are valid until the end of the frame.
#pragma once

#include "engine/core/Layers.h"
#include "engine/math/Math.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

namespace eng {

class Collider;
class Rigidbody;
class Transform;

enum class QueryTriggers {
    UseGlobal, // Physics::queriesHitTriggers decides (true by default)
    Ignore,
    Collide
};

struct RaycastHit {
    Collider* collider = nullptr;
    Rigidbody* rigidbody = nullptr;
    Transform* transform = nullptr;
    Vec3 point{0};
    Vec3 normal{0};
    float distance = 0;
};

class Physics {
public:
    static constexpr float kInfinity = std::numeric_limits<float>::infinity();
    static inline bool queriesHitTriggers = true;

    // Every collider met within maxDistance, in the order found (not sorted).
    static std::vector<RaycastHit> raycastAll(const Vec3& origin, const Vec3& direction, float maxDistance = kInfinity,
                                              uint32_t layerMask = Layers::kAll,
                                              QueryTriggers triggers = QueryTriggers::UseGlobal);
    // The closest hit within maxDistance; false when nothing is met.
    static bool raycast(const Vec3& origin, const Vec3& direction, RaycastHit& hit, float maxDistance = kInfinity,
                        uint32_t layerMask = Layers::kAll, QueryTriggers triggers = QueryTriggers::UseGlobal);
    // The closest hit within maxDistance among the colliders `wanted` takes; false when none.
    // Only the nearest few colliders along the ray are tried, however many lie behind.
    static bool raycast(const Vec3& origin, const Vec3& direction, RaycastHit& hit, float maxDistance,
                        const std::function<bool(const Collider&)>& wanted, uint32_t layerMask = Layers::kAll,
                        QueryTriggers triggers = QueryTriggers::UseGlobal);
    // Every collider the box touches along the sweep; those it overlaps at the start come
    // with distance 0, point (0, 0, 0) and the normal opposite to the direction.
    static std::vector<RaycastHit> boxCastAll(const Vec3& center, const Vec3& halfExtents, const Vec3& direction,
                                              const Quat& orientation = Quat(1, 0, 0, 0),
                                              float maxDistance = kInfinity, uint32_t layerMask = Layers::kAll,
                                              QueryTriggers triggers = QueryTriggers::UseGlobal);
    // Whether the box touches, along the sweep or where it starts, a collider that `wanted`
    // takes; it stops at the first, so a probe over a pile of colliders costs little.
    static bool boxCastAny(const Vec3& center, const Vec3& halfExtents, const Vec3& direction, const Quat& orientation,
                           float maxDistance, const std::function<bool(const Collider&)>& wanted,
                           uint32_t layerMask = Layers::kAll, QueryTriggers triggers = QueryTriggers::UseGlobal);
    // Every collider inside or touching the sphere.
    static std::vector<Collider*> overlapSphere(const Vec3& center, float radius, uint32_t layerMask = Layers::kAll,
                                                QueryTriggers triggers = QueryTriggers::UseGlobal);

    static Vec3 gravity();
    static void setGravity(const Vec3& g);
};

// Registers Rigidbody, the colliders, WheelCollider and the joints with their fields.
void registerPhysicsComponents();

} // namespace eng
