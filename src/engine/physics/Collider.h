// Colliders: shapes that give a rigid body its extent, or stand alone as static
// level geometry. A collider belongs to the nearest enabled Rigidbody on its own object
// or above it (a compound); with none it is static. Enabling, disabling, destroying or
// moving a collider updates the physics world before the next step or query.
//
// Sizes are in local units and follow the object's world scale. Fields are read when
// the collider is enabled; change them at run time through the setters.
#pragma once

#include "engine/core/Component.h"
#include "engine/math/Math.h"

#include <vector>

namespace eng {

class Rigidbody;
namespace detail {
struct ColliderProxy;
}

class Collider : public Component {
public:
    enum class Shape { Box, Sphere, Capsule, Mesh };

    bool isTrigger = false;
    Vec3 center{0};

    explicit Collider(Shape shape) : mShape(shape) {}
    Shape shape() const { return mShape; }

    void setTrigger(bool trigger);
    void setCenter(const Vec3& c);
    // The body this collider moves with, nullptr when static.
    Rigidbody* attachedRigidbody() const;
    // World point of this collider nearest to p (p itself when inside).
    Vec3 closestPoint(const Vec3& p) const;

    void onEnable() override;
    void onDisable() override;

protected:
    // Re-reads the shape after a size change.
    void shapeChanged();

private:
    friend struct detail::ColliderProxy;
    friend class PhysicsWorld;
    Shape mShape;
    detail::ColliderProxy* mProxy = nullptr;
};

class BoxCollider : public Collider {
public:
    Vec3 size{1};
    BoxCollider() : Collider(Shape::Box) {}
    void setSize(const Vec3& s) {
        size = s;
        shapeChanged();
    }
};

class SphereCollider : public Collider {
public:
    float radius = 0.5f;
    SphereCollider() : Collider(Shape::Sphere) {}
    void setRadius(float r) {
        radius = r;
        shapeChanged();
    }
};

// A capsule along one local axis (0 = x, 1 = y, 2 = z); height includes both caps.
class CapsuleCollider : public Collider {
public:
    float radius = 0.5f;
    float height = 2.0f;
    int direction = 1;
    CapsuleCollider() : Collider(Shape::Capsule) {}
    void setDimensions(float r, float h, int axis) {
        radius = r;
        height = h;
        direction = axis;
        shapeChanged();
    }
};

// A static triangle mesh (level ground). On a body it moves with it but never pushes:
// non-convex shapes only collide as static or kinematic geometry.
class MeshCollider : public Collider {
public:
    std::vector<Vec3> vertices;
    std::vector<int> triangles; // three indices per triangle
    // Alternative source: a closed 2D outline in the x-y plane, extruded along z.
    std::vector<Vec2> outline;
    float depth = 1.0f;

    MeshCollider() : Collider(Shape::Mesh) {}
    void setTriangles(std::vector<Vec3> v, std::vector<int> t);
    // Extrudes a simple polygon (either winding) from z = -depth/2 to +depth/2.
    void setExtrudedPolygon(std::vector<Vec2> polygon, float extrusionDepth);
    // The triangles actually used (from the outline when vertices are empty).
    void buildTriangles(std::vector<Vec3>& outVertices, std::vector<int>& outTriangles) const;
};

} // namespace eng
