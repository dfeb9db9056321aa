// Collision records handed to Component::onCollisionEnter after a physics step.
#pragma once

#include "engine/math/Math.h"

#include <vector>

namespace eng {

class Collider;
class Rigidbody;
class Transform;

struct ContactPoint {
    Vec3 point{0};
    Vec3 normal{0}; // world space, pointing from the other collider toward this one
    float separation = 0; // negative while penetrating
};

// What one side is told about the other.
struct Collision {
    Collider* collider = nullptr;   // the other collider
    Rigidbody* rigidbody = nullptr; // its body, nullptr when static
    Transform* transform = nullptr; // its body's transform, else its own
    std::vector<ContactPoint> contacts;
    Vec3 relativeVelocity{0}; // other body's velocity minus this body's (m/s)
};

} // namespace eng
