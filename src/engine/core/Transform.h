// Transform: the pose of a game object in its parent's space, and the hierarchy.
// Every game object owns exactly one; it lives and dies with the object.
#pragma once

#include "engine/core/Ref.h"
#include "engine/math/Math.h"

#include <memory>
#include <string>
#include <vector>

namespace eng {

class GameObject;

class Transform {
public:
    explicit Transform(GameObject& owner) : mOwner(&owner) {}
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    GameObject& gameObject() const { return *mOwner; }
    template <class T>
        requires(std::is_same_v<T, GameObject> || std::is_same_v<T, Transform>)
    Ref<T> refAs();

    // Local pose.
    const Vec3& localPosition() const { return mLocalPosition; }
    const Quat& localRotation() const { return mLocalRotation; }
    const Vec3& localScale() const { return mLocalScale; }
    void setLocalPosition(const Vec3& p);
    void setLocalRotation(const Quat& q);
    void setLocalScale(const Vec3& s);
    Vec3 localEulerAngles() const { return math::toEuler(mLocalRotation); }
    void setLocalEulerAngles(const Vec3& e) { setLocalRotation(math::euler(e)); }

    // World pose.
    Vec3 position() const;
    Quat rotation() const;
    void setPosition(const Vec3& p);
    void setRotation(const Quat& q);
    Vec3 eulerAngles() const { return math::toEuler(rotation()); }
    void setEulerAngles(const Vec3& e) { setRotation(math::euler(e)); }
    void setPositionAndRotation(const Vec3& p, const Quat& q);
    Vec3 lossyScale() const;

    Vec3 forward() const { return math::forward(rotation()); }
    Vec3 up() const { return math::up(rotation()); }
    Vec3 right() const { return math::right(rotation()); }

    Mat4 localToWorldMatrix() const;
    Mat4 worldToLocalMatrix() const;
    Vec3 transformPoint(const Vec3& p) const;
    Vec3 inverseTransformPoint(const Vec3& p) const;
    Vec3 transformDirection(const Vec3& d) const { return rotation() * d; }
    Vec3 inverseTransformDirection(const Vec3& d) const { return glm::inverse(rotation()) * d; }
    void translate(const Vec3& delta) { setPosition(position() + delta); }
    // Turns by Euler degrees about the object's own axes.
    void rotateLocal(const Vec3& eulerDegrees) { setLocalRotation(mLocalRotation * math::euler(eulerDegrees)); }
    void lookAt(const Vec3& target, const Vec3& worldUp = Vec3(0, 1, 0));

    // Hierarchy.
    Transform* parent() const { return mParent; }
    // Keeps the world pose when worldPositionStays, else keeps the local pose.
    void setParent(Transform* parent, bool worldPositionStays = true);
    size_t childCount() const { return mChildren.size(); }
    Transform& child(size_t index) const;
    // Direct child by name, active or not; "A/B" descends. nullptr when absent.
    Transform* find(const std::string& path) const;
    int siblingIndex() const;
    void setSiblingIndex(int index);
    void setAsLastSibling() { setSiblingIndex(static_cast<int>(childCountOfParent()) - 1); }
    void setAsFirstSibling() { setSiblingIndex(0); }
    Transform& root();
    bool isChildOf(const Transform& other) const;
    std::vector<Transform*> children() const;

    // Grows whenever this transform's or an ancestor's pose or parent changes
    // (lets physics and rendering skip objects that did not move).
    uint64_t worldStamp() const;
    uint64_t localStamp() const { return mStamp; }

    // One process-wide listener hears every pose, scale or parent change as it happens
    // (physics keeps thousands of still colliders without polling them each step).
    using ChangeListener = void (*)(Transform& changed);
    static void setChangeListener(ChangeListener listener);

private:
    friend class GameObject;
    friend class World;
    void touch();
    size_t childCountOfParent() const;

    GameObject* mOwner;
    Transform* mParent = nullptr;
    std::vector<std::shared_ptr<GameObject>> mChildren;
    Vec3 mLocalPosition{0};
    Quat mLocalRotation{1, 0, 0, 0};
    Vec3 mLocalScale{1};
    uint64_t mStamp = 0;
};

} // namespace eng
