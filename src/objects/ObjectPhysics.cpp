#include "objects/ObjectPhysics.h"

#include "engine/core/GameObject.h"
#include "objects/Bomb.h"

namespace ObjectPhysics {

// Colliders are found by their registered type names until the physics headers land.
void SetColliderEnabled(eng::GameObject& object, bool enabled) {
    for (auto& c : object.components()) {
        const std::string& n = c->typeName();
        if (n.size() >= 8 && n.compare(n.size() - 8, 8, "Collider") == 0) c->setEnabled(enabled);
    }
}

std::vector<Bomb*> BombsAround(const eng::GameObject&, const eng::Vec3&, float) {
    return {}; // the sphere overlap query fills this in with the physics module
}

} // namespace ObjectPhysics
