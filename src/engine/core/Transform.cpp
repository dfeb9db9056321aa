/*
 * Stores each object's local pose and works out world poses by walking the parent chain on each
 * call, with nothing cached. A parent holds its children through shared pointers and a world holds
 * its roots the same way, so changing parents moves the object between these lists. The pose
 * setters and setParent end in touch, which takes a new stamp from one global counter and informs
 * the listener.
 */
#include "engine/core/Transform.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>

namespace eng {
namespace {
// Shared by all transforms, so a newer change has a higher stamp wherever it happens, which makes
// stamps of different transforms comparable.
uint64_t gStampCounter = 0;
Transform::ChangeListener gChangeListener = nullptr;
} // namespace

void Transform::setChangeListener(ChangeListener listener) { gChangeListener = listener; }

void Transform::touch() {
    mStamp = ++gStampCounter;
    // Reports this transform alone; its descendants, whose world pose changes with it, get no call
    // of their own.
    if (gChangeListener) gChangeListener(*this);
}

void Transform::setLocalPosition(const Vec3& p) {
    mLocalPosition = p;
    touch();
}
void Transform::setLocalRotation(const Quat& q) {
    mLocalRotation = glm::normalize(q);
    touch();
}
void Transform::setLocalScale(const Vec3& s) {
    mLocalScale = s;
    touch();
}

Vec3 Transform::position() const {
    if (!mParent) return mLocalPosition;
    return mParent->transformPoint(mLocalPosition);
}

Quat Transform::rotation() const {
    if (!mParent) return mLocalRotation;
    return glm::normalize(mParent->rotation() * mLocalRotation);
}

// Multiplies axis by axis and ignores rotation: below a parent scaled (2, 1, 1), a child turned 90
// degrees about y still reports 2 on x, though its x axis lies along the parent's z.
Vec3 Transform::lossyScale() const {
    Vec3 s = mLocalScale;
    for (Transform* p = mParent; p; p = p->mParent) s *= p->mLocalScale;
    return s;
}

void Transform::setPosition(const Vec3& p) {
    mLocalPosition = mParent ? mParent->inverseTransformPoint(p) : p;
    touch();
}

void Transform::setRotation(const Quat& q) {
    mLocalRotation = mParent ? glm::normalize(glm::inverse(mParent->rotation()) * q) : glm::normalize(q);
    touch();
}

void Transform::setPositionAndRotation(const Vec3& p, const Quat& q) {
    setPosition(p);
    setRotation(q);
}

Mat4 Transform::localToWorldMatrix() const {
    // Applied right to left: scale, rotate, then move, the same order as transformPoint.
    Mat4 local = glm::translate(Mat4(1), mLocalPosition) * glm::mat4_cast(mLocalRotation) * glm::scale(Mat4(1), mLocalScale);
    return mParent ? mParent->localToWorldMatrix() * local : local;
}

Mat4 Transform::worldToLocalMatrix() const { return glm::inverse(localToWorldMatrix()); }

Vec3 Transform::transformPoint(const Vec3& p) const {
    Vec3 local = mLocalRotation * (mLocalScale * p) + mLocalPosition;
    return mParent ? mParent->transformPoint(local) : local;
}

// Reverses transformPoint, outermost ancestor first: each level subtracts the position, undoes the
// rotation and divides by the scale. An axis scaled to 0 cannot be undone and gives 0 instead of
// infinity or NaN.
Vec3 Transform::inverseTransformPoint(const Vec3& p) const {
    Vec3 inParent = mParent ? mParent->inverseTransformPoint(p) : p;
    Vec3 unrotated = glm::inverse(mLocalRotation) * (inParent - mLocalPosition);
    auto safeDiv = [](float a, float b) { return b != 0 ? a / b : 0.0f; };
    return {safeDiv(unrotated.x, mLocalScale.x), safeDiv(unrotated.y, mLocalScale.y), safeDiv(unrotated.z, mLocalScale.z)};
}

void Transform::lookAt(const Vec3& target, const Vec3& worldUp) {
    Vec3 dir = math::normalized(target - position());
    if (math::magnitude(dir) < 1e-6f) return;
    // glm::quatLookAtLH looks along +z, as our forward does.
    setRotation(glm::quatLookAtLH(dir, worldUp));
}

void Transform::setParent(Transform* parent, bool worldPositionStays) {
    if (parent == mParent) return;
    for (Transform* p = parent; p; p = p->mParent)
        if (p == this) return; // would make a cycle
    // Read before any link changes, since all three depend on the old parent chain.
    Vec3 wp = position();
    Quat wr = rotation();
    Vec3 ws = lossyScale();

    // Keeps the object alive while it is in neither list; erasing could otherwise drop its last
    // owner.
    std::shared_ptr<GameObject> self = mOwner->shared_from_this();
    World* world = mOwner->world();
    if (mParent) {
        auto& siblings = mParent->mChildren;
        siblings.erase(std::find(siblings.begin(), siblings.end(), self));
    } else if (world) {
        auto& roots = world->mRoots;
        if (auto it = std::find(roots.begin(), roots.end(), self); it != roots.end()) roots.erase(it);
    }
    // Sampled before the parent changes and refreshActive runs, so the end of the method can tell
    // whether the move switched the object on or off.
    bool wasActive = world && mOwner->activeInHierarchy();
    mParent = parent;
    if (parent) parent->mChildren.push_back(self);
    else if (world) world->mRoots.push_back(self);
    mOwner->refreshActive();

    if (worldPositionStays) {
        setPosition(wp);
        setRotation(wr);
        Vec3 ps = parent ? parent->lossyScale() : Vec3(1);
        // A world scale of 6 under a parent scaled 2 becomes a local 3. Where the parent's scale
        // is 0, the old world value is kept as the local one.
        auto safeDiv = [](float a, float b) { return b != 0 ? a / b : a; };
        mLocalScale = {safeDiv(ws.x, ps.x), safeDiv(ws.y, ps.y), safeDiv(ws.z, ps.z)};
    }
    touch();
    // Comes last, so that waking or sleeping happens with the new parent, pose and stamp in place.
    if (world) {
        bool isActive = mOwner->activeInHierarchy();
        if (isActive && !wasActive) world->wake(*mOwner);
        else if (!isActive && wasActive) world->sleep(*mOwner);
    }
}

Transform& Transform::child(size_t index) const { return mChildren.at(index)->transform(); }

Transform* Transform::find(const std::string& path) const {
    const Transform* cur = this;
    size_t start = 0;
    // The <= lets a trailing slash count as an empty part, so "A/" finds nothing unless A has a
    // child with an empty name.
    while (cur && start <= path.size()) {
        size_t slash = path.find('/', start);
        std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        const Transform* next = nullptr;
        for (auto& c : cur->mChildren)
            if (c->name() == part && !c->destroyed()) {
                next = &c->transform();
                break;
            }
        cur = next;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return const_cast<Transform*>(cur == this ? nullptr : cur);
}

int Transform::siblingIndex() const {
    if (!mParent) {
        World* w = mOwner->world();
        if (!w) return 0;
        auto& roots = w->roots();
        for (size_t i = 0; i < roots.size(); ++i)
            if (roots[i].get() == mOwner) return static_cast<int>(i);
        return 0;
    }
    for (size_t i = 0; i < mParent->mChildren.size(); ++i)
        if (mParent->mChildren[i].get() == mOwner) return static_cast<int>(i);
    return 0;
}

size_t Transform::childCountOfParent() const {
    if (mParent) return mParent->mChildren.size();
    return mOwner->world() ? mOwner->world()->roots().size() : 1;
}

void Transform::setSiblingIndex(int index) {
    std::vector<std::shared_ptr<GameObject>>* list = nullptr;
    if (mParent) list = &mParent->mChildren;
    else if (mOwner->world()) list = &mOwner->world()->mRoots;
    if (!list || list->empty()) return;
    auto it = std::find_if(list->begin(), list->end(), [&](auto& p) { return p.get() == mOwner; });
    if (it == list->end()) return;
    auto self = *it;
    list->erase(it);
    // Clamped after the removal, so the index is the final position: moving A to 2 in [A, B, C]
    // leaves [B, C] and inserts at the end, giving [B, C, A].
    size_t at = static_cast<size_t>(std::clamp(index, 0, static_cast<int>(list->size())));
    list->insert(list->begin() + static_cast<std::ptrdiff_t>(at), self);
}

Transform& Transform::root() {
    Transform* t = this;
    while (t->mParent) t = t->mParent;
    return *t;
}

bool Transform::isChildOf(const Transform& other) const {
    for (const Transform* t = this; t; t = t->mParent)
        if (t == &other) return true;
    return false;
}

// Returns a separate list, so a caller can change parents while walking it. Destroyed children
// still attached are included.
std::vector<Transform*> Transform::children() const {
    std::vector<Transform*> out;
    out.reserve(mChildren.size());
    for (auto& c : mChildren) out.push_back(&c->transform());
    return out;
}

// The newest stamp on the way to the root: an ancestor touched at 9 lifts a child stamped 4 to 9.
uint64_t Transform::worldStamp() const {
    uint64_t s = mStamp;
    for (Transform* p = mParent; p; p = p->mParent) s = std::max(s, p->mStamp);
    return s;
}

} // namespace eng
