// The few physics calls the level objects make, kept in one place.
#pragma once

#include "engine/math/Math.h"

#include <vector>

namespace eng {
class GameObject;
}
class Bomb;

namespace ObjectPhysics {
// Enables or disables every collider on the object itself.
void SetColliderEnabled(eng::GameObject& object, bool enabled);
// Bombs whose "Bomb" collider overlaps the sphere, on the default layer only; each once.
std::vector<Bomb*> BombsAround(const eng::GameObject& from, const eng::Vec3& centre, float radius);
// Whether the nearest solid collider on the default layer along the ray, within `reach`,
// belongs to a road segment (tagged "Line"); its point and distance when it does.
bool RoadAlong(const eng::Vec3& origin, const eng::Vec3& direction, float reach, eng::Vec3& point, float& distance);
} // namespace ObjectPhysics
