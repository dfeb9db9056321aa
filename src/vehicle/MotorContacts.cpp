// Motor: trigger contacts, the portal passage, the goal and the crash.
#include "vehicle/Motor.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/render/Animator.h"
#include "engine/render/Material.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderer.h"
#include "engine/render/TrailRenderer.h"
#include "objects/Bomb.h"
#include "objects/Coin.h"
#include "objects/Portal.h"
#include "objects/Spring.h"
#include "vehicle/DriveMath.h"
#include "vehicle/MotorLinks.h"
#include "vehicle/VehiclePhysics.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float BLAST_STRENGTH = 15, BLAST_RADIUS = 10, BLAST_UPWARD = 3;
constexpr float GOAL_TIME_SCALE = 0.4f, DEV_ZOOM_TIME_SCALE = 0.5f;
constexpr float NOSE_UP_MIN = 200, NOSE_UP_MAX = 310, NOSE_DOWN_TURN = 50, NOSE_DOWN_TIME = 0.5f;
constexpr float WIN_ANIMATION_DELAY = 0.2f, GLIDE_TIME = 1.0f;

eng::Vec4 Point(const eng::Vec3& v) { return eng::Vec4(v, 0); }
} // namespace

// The body's colliders and sensors report one by one: a volume counts as entered with the
// first of them and as left with the last, so a sensor poking out of a portal or a wind
// volume does not end the passage or the wind while the bike is still inside.
int Motor::CountOverlap(eng::Collider& volume, int change) {
    // Entries whose collider is gone are dropped before the search, because erasing later would
    // invalidate `it`.
    std::erase_if(mOverlaps, [](const auto& o) { return !o.first; });
    auto it = std::find_if(mOverlaps.begin(), mOverlaps.end(), [&](const auto& o) { return o.first.get() == &volume; });
    if (it == mOverlaps.end()) {
        // An exit with no recorded entry creates nothing and answers 0, the same answer as the
        // last real exit.
        if (change <= 0) return 0;
        mOverlaps.emplace_back(VehiclePhysics::RefOf(volume), 0);
        it = mOverlaps.end() - 1;
    }
    // Two colliders entering give 1 and then 2; as they leave, the count gives 1 and then 0, and
    // the entry is erased so that the next entry starts afresh.
    it->second = std::max(0, it->second + change);
    const int inside = it->second;
    if (inside == 0) mOverlaps.erase(it);
    return inside;
}

void Motor::onTriggerEnter(eng::Collider& other) {
    eng::GameObject* g = VehiclePhysics::ObjectOf(other);
    // Only the step from 0 to 1 goes on, so a coin touched by three of the bike's colliders is
    // collected once.
    if (!g || CountOverlap(other, +1) != 1) return;
    const std::string& tag = g->tag();
    if (tag == "LoseArea") {
        MotorLinks::SetLose();
    } else if (tag == "Coin") {
        // A coin whose collider is already switched off adds nothing to the total.
        if (!VehiclePhysics::IsEnabled(other)) return;
        if (Coin* coin = g->getComponent<Coin>()) coin->Collect();
        mCoinCollected += 1;
    } else if (tag == "FanArea") {
        // The list must change first, since RecomputeFanForce rebuilds the wind from the whole
        // list instead of adding to it.
        mFanList.push_back(VehiclePhysics::RefOf(other));
        RecomputeFanForce();
    } else if (tag == "Bomb") {
        Bomb* bomb = g->getComponent<Bomb>();
        // A bomb whose component is disabled neither explodes nor throws the bike.
        if (bomb && bomb->enabled()) {
            bomb->Explode();
            BlastFrom(g->transform());
        }
    } else if (tag == "PortalArea") {
        // One passage at a time: the jump brings the bike into the destination's area as well, and
        // that entry must not start a second passage.
        if (!mCurrentPortal) StartPortalPassage(g->transform());
    } else if (tag == "Spring") {
        // A spring still on the timer list is ignored, even if the bike has left its volume and
        // come back.
        auto used = [&](const auto& s) { return s.first.get() == &other; };
        if (std::none_of(mSpringTimer.begin(), mSpringTimer.end(), used)) LaunchFrom(other);
    } else if (tag == "Hint") {
        mTriggeredHelp = true;
    }
}

void Motor::onTriggerExit(eng::Collider& other) {
    eng::GameObject* g = VehiclePhysics::ObjectOf(other);
    if (!g || CountOverlap(other, -1) != 0) return;
    if (g->tag() == "FanArea") {
        std::erase_if(mFanList, [&](const eng::Ref<eng::Collider>& c) { return c.get() == &other; });
        // After a crossing mCurrentPortal is the ring the bike arrived at, so leaving the area of
        // the ring behind it does not end the passage.
        RecomputeFanForce();
    } else if (g->tag() == "PortalArea" && mCurrentPortal.get() == &g->transform()) {
        EndPortalPassage();
    }
}

void Motor::BlastFrom(const eng::Transform& bomb) {
    if (eng::Transform* sensor = transform().find("SensorGround")) {
        // Switched off, it leaves its volumes without a word: count it out of them now.
        for (eng::Collider* volume : VehiclePhysics::VolumesTouching(gameObject(), sensor->gameObject()))
            onTriggerExit(*volume);
        sensor->gameObject().setActive(false);
    }
    // The old velocity is cleared before the blast is added, so the throw does not depend on how
    // fast the bike arrived.
    VehiclePhysics::SetVelocity(mRigidBody.get(), eng::Vec3(0));
    VehiclePhysics::AddExplosionVelocity(mRigidBody.get(), BLAST_STRENGTH, bomb.position(), BLAST_RADIUS, BLAST_UPWARD);
    EnableRagdoll(CRASH_LOSE_DELAY);
}

void Motor::LaunchFrom(eng::Collider& spring) {
    // The entry does two jobs: it blocks a second launch from this spring, and while the list is
    // not empty UpdateDrive keeps the low driven drag on the ground.
    mSpringTimer.emplace_back(VehiclePhysics::RefOf(spring), SPRING_LOCKOUT);
    eng::GameObject* g = VehiclePhysics::ObjectOf(spring);
    const eng::Vec3 velocity = VehiclePhysics::Velocity(mRigidBody.get());
    // With velocity (4, -6, 0) and an upright spring the result is (4, 22, 0), so the change
    // applied below is (0, 28, 0).
    const eng::Vec3 launched = DriveMath::SpringVelocity(velocity, g->transform().up(), SPRING_SPEED);
    VehiclePhysics::AddVelocityChange(mRigidBody.get(), launched - velocity);
    // The throttle restarts from 0, so a finger still held has to build it up again after the
    // launch.
    mAccelerationFactor = 0;
    if (Spring* s = g->getComponent<Spring>()) s->StartAnimation();
}

// --- portal passage ---

void Motor::StartPortalPassage(eng::Transform& portal) {
    // mOriginPortal stays fixed for the whole passage, while mCurrentPortal switches between the
    // two rings at each crossing.
    mOriginPortal = mCurrentPortal = portal.refAs<eng::Transform>();
    mDestinationPortal.reset();
    // The destination is the first other child of the same parent, so the two rings of a pair must
    // be siblings. Without one the skin is still clipped, but there is no clone and no crossing.
    if (eng::Transform* parent = portal.parent())
        for (eng::Transform* c : parent->children())
            if (c != &portal) {
                mDestinationPortal = c->refAs<eng::Transform>();
                break;
            }
    for (eng::Transform* p : {mOriginPortal.get(), mDestinationPortal.get()})
        if (Portal* comp = p ? p->gameObject().getComponent<Portal>() : nullptr) comp->Activate();
    SetClip(mRenderers, portal);
    eng::Transform* root = SkinRoot();
    if (!mClone || !root || !mDestinationPortal) return;
    mClone->gameObject().setActive(true);
    mClone->setRotation(root->rotation());
    // The clone keeps the skin's offset from the ring: a skin at x = 8 before a ring at 10 appears
    // at 28 before a ring at 30.
    mClone->setPosition(mDestinationPortal->position() + (root->position() - portal.position()));
    SetClip(mCloneRenderers, *mDestinationPortal);
}

// Runs in each fixed step. After a jump it tests the ring the bike arrived at by that ring's own
// right direction, so a bike passing that way is sent back to the other ring.
void Motor::CheckPortalCrossing() {
    if (!mCurrentPortal || !mClone || !mDestinationPortal) return;
    eng::Transform* previous = mCurrentPortal.get();
    if (!DriveMath::PastPortal(previous->position(), previous->right(), transform().position())) return;
    if (!InPortalOpening(*previous)) return;
    mCurrentPortal = previous == mOriginPortal.get() ? mDestinationPortal : mOriginPortal;
    // Done while the transform still has the old position, so the clone takes the bike's place on
    // the side it leaves. FollowWithClone then sets the exact offset of the skin.
    mClone->setPosition(transform().position());
    const eng::Vec3 body = VehiclePhysics::Position(mRigidBody.get());
    // The overshoot is carried along: a body at 10.1 crossing from a ring at 10 to one at 30 lands
    // at 30.1.
    VehiclePhysics::SetPosition(mRigidBody.get(),
                                DriveMath::PortalJump(body, previous->position(), mCurrentPortal->position()));
    // Bike and clone have changed sides, so their clip planes change over too.
    SetClip(mRenderers, *mCurrentPortal);
    SetClip(mCloneRenderers, *previous);
    // A trail kept across the jump would draw a streak from one portal to the other.
    for (auto* trail : gameObject().getComponentsInChildren<eng::TrailRenderer>()) trail->clear();
}

// The rider's head can reach into a ring while the bike falls past below it: only a pivot
// that passes through the ring's opening, not beside it, goes across.
bool Motor::InPortalOpening(const eng::Transform& portal) const {
    const auto* volume = portal.gameObject().getComponent<eng::BoxCollider>();
    // Without a box there is no opening to measure, so any height passes.
    if (!volume) return true;
    const eng::Vec3 local = portal.inverseTransformPoint(transform().position());
    // Only the height in the portal's own space is tested. A box with centre 1 and height 4 lets
    // local y from -1 to 3 through.
    return std::fabs(local.y - volume->center.y) <= volume->size.y * 0.5f;
}

void Motor::FollowWithClone() {
    if (!mCurrentPortal || !mClone) return;
    eng::Transform* root = SkinRoot();
    // The clone belongs at whichever ring the bike is not at, and that changes with each crossing.
    eng::Transform* other =
        mCurrentPortal.get() == mOriginPortal.get() ? mDestinationPortal.get() : mOriginPortal.get();
    if (!root || !other) return;
    mClone->setRotation(root->rotation());
    mClone->setPosition(other->position() + (root->position() - mCurrentPortal->position()));
}

void Motor::EndPortalPassage() {
    for (eng::Transform* p : {mOriginPortal.get(), mDestinationPortal.get()})
        if (Portal* comp = p ? p->gameObject().getComponent<Portal>() : nullptr) comp->Deactivate();
    // Cleared only after both rings were told to deactivate. An empty mCurrentPortal is what
    // allows the next passage to start.
    mOriginPortal.reset();
    mCurrentPortal.reset();
    mDestinationPortal.reset();
    // All renderers get the same shader back, the one LoadSkin took from the first renderer that
    // had a material.
    for (auto& r : mRenderers)
        if (r && mOriginalShader) r->material()->setShader(mOriginalShader);
    if (mClone) mClone->gameObject().setActive(false);
}

void Motor::SetClip(const std::vector<eng::Ref<eng::Renderer>>& renderers, const eng::Transform& portal) {
    for (auto& r : renderers) {
        if (!r) continue;
        auto m = r->material();
        if (sClipShader) m->setShader(sClipShader);
        // The plane's normal is the portal's right axis, the same axis PastPortal tests, so the
        // cut in the picture and the crossing agree.
        m->setVector("_ClipPlane", Point(portal.right()));
        m->setVector("_ClipCenter", Point(portal.position()));
    }
}

// --- goal and crash ---

void Motor::EnterGoal() {
    // A head hit reported earlier in this frame is a crash the next update carries out.
    if (isRagdoll || isWin || _isOnHit) return;
    isWin = true;
    const float pitch = transform().eulerAngles().x;
    // A pitch of 300 degrees equals -60, so turning by 50 leaves -10, nearly level. A pitch of 350
    // is outside the range and is left alone.
    if (pitch > NOSE_UP_MIN && pitch < NOSE_UP_MAX)
        MotorLinks::TweenRotateLocal(transform(), eng::Vec3(NOSE_DOWN_TURN, 0, 0), NOSE_DOWN_TIME);
    MotorLinks::PlayMatchEndSound();
    MotorLinks::HideTutorText();
    StopRun();
    // Zero starts the goal zoom, as update skips a negative timer. UpdateZoom is also what later
    // ends the slow motion set on the next line.
    mCameraTimer = 0;
    world()->time().timeScale = GOAL_TIME_SCALE;
    // On the ground the win counts at once. In the air the flag below makes UpdateDrive call
    // ActWin on landing, unless the head is hit first.
    if (IsOnGround()) {
        ActWin();
    } else {
        isRun = false;
        isWinButNotInGround = true;
    }
    // The call may come after this vehicle is destroyed, so the callback holds a reference and
    // checks it.
    MotorLinks::DelayedCall(gameObject(), "", WIN_ANIMATION_DELAY, [self = refAs<Motor>()] {
        if (self) self->PlayWinAnimation();
    });
}

void Motor::PlayWinAnimation() {
    if (!mDriver) return;
    if (auto* a = mDriver->gameObject().getComponentInParent<eng::Animator>()) a->play("IdleToWin", 0);
}

void Motor::ActWin() {
    MotorLinks::SetWin();
    StopDriveEffect();
    SetBrakeTorque(WIN_BRAKE_TORQUE);
    // The drive step stops with isRagdoll; the torque it last set must not outpull the brakes.
    SetRearTorque(0);
    // No limbs are released here; the flag makes update skip UpdateDrive from the next frame, so a
    // later head hit no longer turns the win into a crash.
    isRagdoll = true;
    const eng::Vec3 glide = VehiclePhysics::Velocity(mRigidBody.get());
    eng::Ref<eng::Rigidbody> body = mRigidBody;
    // Each callback scales the velocity saved at the start, not the present one: 8 along x becomes
    // 4 at k = 0.5 and 0 at the end. Any z speed is dropped at once.
    MotorLinks::TweenNumber(gameObject(), 1, 0, GLIDE_TIME, [body, glide](float k) {
        VehiclePhysics::SetVelocity(body.get(), eng::Vec3(glide.x * k, glide.y * k, 0));
    });
    SetEngineVolume(0.5f, 0.0f, 1.0f);
}

void Motor::EnableRagdoll(float delay) {
    StopDriveEffect();
    // With this set update no longer calls UpdateDrive, so the hit flag is not acted on every
    // frame and the drag set below is not overwritten.
    isRagdoll = true;
    if (motoSound) motoSound->stop();
    MotorLinks::HideTutorText();
    for (auto* w : {wheelRL.get(), wheelRR.get(), wheelFR.get(), wheelFL.get()})
        VehiclePhysics::SetWheelMass(w, RAGDOLL_WHEEL_MASS);
    // The front-left wheel never had torque.
    for (auto* w : {wheelRL.get(), wheelRR.get(), wheelFR.get()}) VehiclePhysics::SetMotorTorque(w, 0);
    VehiclePhysics::SetDrag(mRigidBody.get(), 0);
    VehiclePhysics::SetAngularDrag(mRigidBody.get(), 0.05f);
    // A running animator would keep writing its poses over the bones that physics is to move.
    if (mDriver)
        if (auto* a = mDriver->gameObject().getComponentInParent<eng::Animator>()) a->setEnabled(false);
    // Undoes what LoadSkin set on these bodies, so the limbs fall and collide.
    for (auto& part : mDriverParts) {
        VehiclePhysics::SetKinematic(part.get(), false);
        VehiclePhysics::SetDetectCollisions(part.get(), true);
    }
    // The id lets Initialize cancel a loss still pending when a new attempt is set up.
    MotorLinks::DelayedCall(gameObject(), "RagDelay", delay, [] { MotorLinks::SetLose(); });
}

void Motor::onClickCheatZoom() {
    mCameraTimer2 = 0;
    world()->time().timeScale = DEV_ZOOM_TIME_SCALE;
}
