/*
 * Collider helpers shared by the objects: switching an object's own colliders, finding nearby
 * bombs and probing for the drawn road. Both queries look at the default layer alone and then sort
 * hits by tag, so an object on another layer is not found whatever its tag.
 */
#include "objects/ObjectPhysics.h"

#include "engine/core/GameObject.h"
#include "engine/core/Layers.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "objects/Bomb.h"

#include <algorithm>

namespace ObjectPhysics {

void SetColliderEnabled(eng::GameObject& object, bool enabled) {
    for (eng::Collider* c : object.getComponents<eng::Collider>()) c->setEnabled(enabled);
}

std::vector<Bomb*> BombsAround(const eng::GameObject& from, const eng::Vec3& centre, float radius) {
    std::vector<Bomb*> bombs;
    for (eng::Collider* c : eng::Physics::overlapSphere(centre, radius, eng::Layers::mask(eng::Layers::kDefault))) {
        if (!c->gameObject().compareTag("Bomb")) continue;
        Bomb* b = c->gameObject().getComponent<Bomb>();
        // A bomb with several colliders is met once per collider.
        if (b && &b->gameObject() != &from && std::find(bombs.begin(), bombs.end(), b) == bombs.end())
            bombs.push_back(b);
    }
    return bombs;
}

bool RoadAlong(const eng::Vec3& origin, const eng::Vec3& direction, float reach, eng::Vec3& point, float& distance) {
    eng::RaycastHit hit;
    // Triggers are ignored because the ray could otherwise stop at one, such as a wind volume,
    // before reaching the road.
    if (!eng::Physics::raycast(origin, direction, hit, reach, eng::Layers::mask(eng::Layers::kDefault),
                               eng::QueryTriggers::Ignore))
        return false;
    // Only the first hit counts: anything solid in front of the road hides it, and the outputs
    // stay unwritten.
    if (!hit.transform || !hit.transform->gameObject().compareTag("Line")) return false;
    point = hit.point;
    distance = hit.distance;
    return true;
}

} // namespace ObjectPhysics
