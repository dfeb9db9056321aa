// Motor: set-up for an attempt, the skin and the portal clone.
#include "vehicle/Motor.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/World.h"
#include "engine/render/Animator.h"
#include "engine/render/Camera.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "progress/PlayerDataManager.h"
#include "vehicle/DriveMath.h"
#include "vehicle/MotorLinks.h"
#include "vehicle/VehiclePhysics.h"

#include <deque>

namespace {

// Children of `root` first, then their children, and so on; the root itself is skipped.
template <class F>
void VisitBreadthFirst(eng::Transform& root, F&& visit) {
    // A first-in, first-out queue gives the level order: children A and B, with a1 under A, are
    // visited as A, B, a1.
    std::deque<eng::Transform*> queue;
    for (eng::Transform* c : root.children()) queue.push_back(c);
    while (!queue.empty()) {
        eng::Transform* t = queue.front();
        queue.pop_front();
        visit(t->gameObject());
        for (eng::Transform* c : t->children()) queue.push_back(c);
    }
}

} // namespace

void Motor::Initialize() {
    // Shared by all vehicles and looked up again only while it is missing; without it SetClip
    // leaves the shaders alone.
    if (!sClipShader) sClipShader = eng::Shader::find("Custom/SingleClip");
    mCoinCollected = 0;
    mRigidBody = VehiclePhysics::BodyOf(gameObject());
    _particleSystem.reset();
    if (auto* p = gameObject().getComponentInChildren<eng::ParticleSystem>(true)) {
        _particleSystem = p->refAs<eng::ParticleSystem>();
        // Kept off until the first Run switches it on and plays it.
        p->gameObject().setActive(false);
    }
    if (motoSound) motoSound->stop();
    // A crash in the last attempt may still have its delayed loss waiting, and that would end the
    // new attempt.
    MotorLinks::Kill(*world(), "RagDelay");
    mCamera.reset();
    if (eng::Camera* cam = eng::Camera::main(*world())) {
        mCamera = cam->refAs<eng::Camera>();
        // Both zooms start from this position, whatever the camera has done since.
        mCameraStartPosition = cam->transform().position();
        mStartFieldOfView = cam->fieldOfView;
    }
    mAccelerationFactor = 0;
    mCameraTimer = -1;
    mCameraTimer2 = -2;
    mFanList.clear();
    mSpringTimer.clear();
    // A count left from the last attempt would make the next entry into that volume count as the
    // second, and its contact would be ignored.
    mOverlaps.clear();
    mFanForce = eng::Vec3(0);
    // A camera at z = -10 looking along +z gives 10. UpdateZoom uses it to keep the same distance
    // from the bike.
    mCameraDistance =
        mCamera ? DriveMath::DistanceToPlayPlane(mCameraStartPosition, mCamera->transform().forward()) : 0;
}

void Motor::LoadSkin() {
    const int wanted = PlayerDataManager::Instance().GetCurrentMotorSkinID();
    // The template is loaded only when the chosen id differs or none is held, so repeated attempts
    // reuse it.
    if (sMotorSkinId != wanted || !sMotorPrefab) {
        auto prefab = eng::Resources::loadPrefab("Motor/" + std::to_string(wanted));
        if (!prefab) {
            // Keep whatever skin is shown rather than leave the rider invisible.
            eng::Log::warningOnce("vehicle", "skin " + std::to_string(wanted),
                                  "Motor: no skin template \"Motor/" + std::to_string(wanted) +
                                      "\"; keeping the current skin");
            // Leaves before the id and template change, so the next call tries to load the wanted
            // skin again.
            return;
        }
        sMotorSkinId = wanted;
        sMotorPrefab = prefab;
    }
    // The old skin is found by its animator, so this must come before the new copy is added, or
    // the search could find that one.
    if (auto* old = gameObject().getComponentInChildren<eng::Animator>(true)) world()->destroy(old->gameObject());

    eng::GameObject& copy = world()->instantiate(*sMotorPrefab, &transform(), false);
    mDriver.reset();
    // The first body found stands for the rider. SkinRoot takes its parent as the root of the
    // whole model, so that body must sit directly under the root.
    if (auto body = VehiclePhysics::FirstBodyIn(copy))
        mDriver = VehiclePhysics::TransformOf(body.get())->refAs<eng::Transform>();
    else eng::Log::warning("vehicle", "Motor: skin " + std::to_string(sMotorSkinId) + " has no rider body");
    mFrontWheel.reset();
    mRearWheel.reset();
    // The order of children is a rule for skin templates: the first is the front wheel, the second
    // the rear.
    if (copy.transform().childCount() >= 2) {
        mFrontWheel = copy.transform().child(0).refAs<eng::Transform>();
        mRearWheel = copy.transform().child(1).refAs<eng::Transform>();
    } else {
        eng::Log::warning("vehicle", "Motor: skin " + std::to_string(sMotorSkinId) + " lacks its two wheel models");
    }

    mDriverParts.clear();
    mRenderers.clear();
    VisitBreadthFirst(copy.transform(), [&](eng::GameObject& g) {
        if (auto body = VehiclePhysics::BodyOf(g)) {
            // The limbs follow the animation and touch nothing until EnableRagdoll releases them.
            VehiclePhysics::SetKinematic(body.get(), true);
            VehiclePhysics::SetDetectCollisions(body.get(), false);
            mDriverParts.push_back(body);
        }
        if (auto* r = g.getComponent<eng::Renderer>()) {
            mRenderers.push_back(r->refAs<eng::Renderer>());
            // Taken once and kept through later skin changes; EndPortalPassage gives it back to
            // every renderer.
            if (!mOriginalShader && r->sharedMaterial()) mOriginalShader = r->sharedMaterial()->shader();
        }
    });
    // A clone that exists shows the old skin and must be rebuilt; the first one is not made here.
    if (mClone) CreateClone();
}

// Null when the skin has no rider body, in which case no clone is made.
eng::Transform* Motor::SkinRoot() const { return mDriver ? mDriver->parent() : nullptr; }

void Motor::CreateClone() {
    if (mClone) world()->destroy(mClone->gameObject());
    mClone.reset();
    mCloneRenderers.clear();
    eng::Transform* root = SkinRoot();
    if (!root) return;
    // The clone gets no parent, so it can stand at the other portal without moving along with the
    // bike.
    eng::GameObject& copy = world()->instantiate(root->gameObject(), nullptr, true);
    copy.transform().setLocalRotation(eng::math::identity());
    copy.transform().setLocalScale(eng::Vec3(1));
    mClone = copy.transform().refAs<eng::Transform>();
    VisitBreadthFirst(copy.transform(), [&](eng::GameObject& g) {
        // The copy is only a picture: its own bodies and colliders must not push the bike or set
        // off triggers.
        VehiclePhysics::StripPhysics(g);
        if (auto* r = g.getComponent<eng::Renderer>()) mCloneRenderers.push_back(r->refAs<eng::Renderer>());
    });
    // Stays hidden until StartPortalPassage has a destination to show it at.
    copy.setActive(false);
}
