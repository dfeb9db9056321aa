// PhysicsWorld: the world's physics system. Runs one Bullet step per fixed step (after
// every FixedUpdate), then hands out the step's trigger and collision events. Found by
// PhysicsWorld::of(world), which installs it on first use.
//
// Cheap still geometry: static colliders, and kinematic bodies without triggers that do
// not move, are packed into a few spatial chunks instead of one Bullet object each, so
// thousands of road segments cost nothing per step. Queries and events still name the
// segment's own collider and body. A transform change listener wakes a packed body when
// game code moves it.
#pragma once

#include "engine/core/World.h"
#include "engine/physics/Physics.h"

#include <memory>

namespace eng {

class PhysicsWorld : public World::System {
public:
    PhysicsWorld();
    ~PhysicsWorld() override;

    static PhysicsWorld& of(World& world);
    static PhysicsWorld* find(const World& world);

    Vec3 gravity() const;
    void setGravity(const Vec3& g);

    std::vector<RaycastHit> raycastAll(const Vec3& origin, const Vec3& direction, float maxDistance, uint32_t layerMask,
                                       QueryTriggers triggers);
    bool raycast(const Vec3& origin, const Vec3& direction, RaycastHit& hit, float maxDistance, uint32_t layerMask,
                 QueryTriggers triggers);
    bool raycast(const Vec3& origin, const Vec3& direction, RaycastHit& hit, float maxDistance,
                 const std::function<bool(const Collider&)>& wanted, uint32_t layerMask, QueryTriggers triggers);
    std::vector<RaycastHit> boxCastAll(const Vec3& center, const Vec3& halfExtents, const Vec3& direction,
                                       const Quat& orientation, float maxDistance, uint32_t layerMask,
                                       QueryTriggers triggers);
    bool boxCastAny(const Vec3& center, const Vec3& halfExtents, const Vec3& direction, const Quat& orientation,
                    float maxDistance, const std::function<bool(const Collider&)>& wanted, uint32_t layerMask,
                    QueryTriggers triggers);
    std::vector<Collider*> overlapSphere(const Vec3& center, float radius, uint32_t layerMask, QueryTriggers triggers);

    // One fixed step without the frame loop (tools, tests): sync, step, events.
    void step(float dt);

    // The module's shortcuts (pairs too far apart for a contact, a wheel's cast bounded by
    // its last ground) give the same results as the plain searches; tests turn them off to
    // compare. On by default, for every world.
    static void setShortcuts(bool on);
    // Rays and round sweeps against spheres, capsules and boxes are answered in closed
    // form, matching Bullet's general tests up to their tolerance; tests turn this off to
    // compare. On by default, for every world.
    static void setClosedForms(bool on);

    // Counts for tests and benchmarks.
    struct Stats {
        int bulletObjects = 0;  // collision objects in Bullet
        int chunks = 0;
        int packedColliders = 0;
        int activeBodies = 0;
        int pairs = 0; // broadphase pairs handed to the narrowphase each step
    };
    Stats stats() const;

    void onFixedStep(float dt) override;
    void onComponentAdded(Component& c) override;

    struct Impl;
    Impl& impl() { return *mImpl; }

private:
    std::unique_ptr<Impl> mImpl;
};

} // namespace eng
