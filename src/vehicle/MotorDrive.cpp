// Motor: throttle, torque, push, drag, ground probe, wind, zooms and wheel models.
#include "vehicle/Motor.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/ParticleSystem.h"
#include "vehicle/DriveMath.h"
#include "vehicle/MotorLinks.h"
#include "vehicle/VehiclePhysics.h"

#include <algorithm>
#include <cmath>

namespace {
// Each group holds the seconds of camera travel, the degrees taken off the field of view and the
// timer value at which normal speed returns.
constexpr float GOAL_ZOOM_TIME = 0.3f, GOAL_ZOOM_FOV = 40, GOAL_ZOOM_RESTORE = 0.8f;
constexpr float DEV_ZOOM_TIME = 0.4f, DEV_ZOOM_FOV = 30, DEV_ZOOM_RESTORE = 1.5f;
constexpr int DRIVE_BURST = 9;
} // namespace

void Motor::Run() {
    if (isRagdoll || isWin) return;
    // Set-up happens only on the first call of a press; further calls while the finger is held
    // just raise the throttle.
    if (!isRun) {
        // Drops the negative throttle that StopRun may have left, so each press climbs from 0 and
        // is full after a third of a second.
        mAccelerationFactor = 0;
        VehiclePhysics::SetDrag(mRigidBody.get(), DRAG_DRIVEN);
        if (motoSound) motoSound->play();
        SetEngineVolume(0.1f, 0.7f, 1.0f);
        VehiclePhysics::SetKinematic(mRigidBody.get(), false);
        MotorLinks::SetStatePlay();
        if (_particleSystem) {
            _particleSystem->gameObject().setActive(true);
            _particleSystem->play();
            _particleSystem->emit(DRIVE_BURST);
        }
        SetBrakeTorque(0);
    }
    isRun = true;
    mAccelerationFactor = DriveMath::ThrottleHeld(mAccelerationFactor, world()->time().deltaTime(), THROTTLE_RISE);
}

void Motor::StopRun() {
    if (!isRun) return;
    isRun = false;
    StopDriveEffect();
    SetEngineVolume(0.5f, 0.0f, 1.0f);
    // Releasing at 0.8 gives -0.8, so the torque reverses at once, and ThrottleReleased then
    // brings it back to 0 in about 0.53 seconds.
    mAccelerationFactor = -std::fabs(mAccelerationFactor);
}

bool Motor::IsOnGround() {
    isOnGround = VehiclePhysics::UntaggedBelow(gameObject(), transform().position(), sens, disToGround);
    return isOnGround;
}

void Motor::update() {
    const float dt = world()->time().deltaTime();
    UpdateSpringTimers(dt);
    // Once the finger is up the throttle recovers, but not while the body still waits, kinematic,
    // for its first run.
    if (!isRun && !VehiclePhysics::IsKinematic(mRigidBody.get()))
        mAccelerationFactor = DriveMath::ThrottleReleased(mAccelerationFactor, dt, THROTTLE_RECOVERY);
    v = mAccelerationFactor * motorForce;
    // Refreshes isOnGround for this frame before UpdateDrive picks torque and drag and looks for a
    // landing.
    IsOnGround();
    if (!isRagdoll) UpdateDrive();
    if (mCameraTimer >= 0) UpdateZoom(mCameraTimer, GOAL_ZOOM_TIME, GOAL_ZOOM_FOV, GOAL_ZOOM_RESTORE);
    if (mCameraTimer2 >= 0) UpdateZoom(mCameraTimer2, DEV_ZOOM_TIME, DEV_ZOOM_FOV, DEV_ZOOM_RESTORE);
    UpdateWheelModels();
    FollowWithClone();
}

void Motor::fixedUpdate() {
    // Each distinct wind direction adds 18: two fans at right angles together give about 25.5
    // along the diagonal.
    if (mFanForce != eng::Vec3(0)) VehiclePhysics::AddAcceleration(mRigidBody.get(), mFanForce * WIND_ACCELERATION);
    CheckPortalCrossing();
}

void Motor::UpdateSpringTimers(float dt) {
    for (auto& [spring, left] : mSpringTimer) left -= dt;
    std::erase_if(mSpringTimer, [](const auto& s) { return s.second <= 0; });
}

void Motor::UpdateDrive() {
    // A head hit that arrives with the landing is a crash, not a bike standing in the goal.
    if (isWinButNotInGround && isOnGround && !_isOnHit) {
        isWinButNotInGround = false;
        ActWin();
    }
    if (isOnGround) {
        // A coasting bike is slowed hard, but not just after a spring: the probe can still find
        // ground then, and the high drag would eat the launch.
        VehiclePhysics::SetDrag(mRigidBody.get(), (isRun || !mSpringTimer.empty()) ? DRAG_DRIVEN : DRAG_RESTING);
        SetRearTorque(v);
        // The push comes on top of the wheel torque: half throttle at a force of 9000 gives a
        // torque of 4500 and an acceleration of 4.5.
        VehiclePhysics::AddAcceleration(mRigidBody.get(), transform().forward() * (v / 1000.0f));
    } else {
        SetRearTorque(0);
        VehiclePhysics::SetDrag(mRigidBody.get(), DRAG_AIR);
    }
    // Comes last because EnableRagdoll sets torque and drag to 0, and the lines above would
    // overwrite that.
    if (_isOnHit) EnableRagdoll(CRASH_LOSE_DELAY);
}

void Motor::UpdateZoom(float& timer, float moveTime, float fovChange, float restoreTime) {
    timer += world()->time().deltaTime();
    if (!mCamera) return;
    eng::Transform& cam = mCamera->transform();
    // One unit above the bike, moved back along the view by the camera's starting distance to the
    // play plane, so the bike sits near the centre.
    const eng::Vec3 target = transform().position() + eng::Vec3(0, 1, 0) - cam.forward() * mCameraDistance;
    const float fov = MotorLinks::GameFoV(mStartFieldOfView);
    if (timer < moveTime) {
        // Halfway through the goal zoom, at 0.15 of 0.3 seconds, the camera is midway and a field
        // of view of 60 has dropped to 40.
        cam.setPosition(eng::math::lerp(mCameraStartPosition, target, timer / moveTime));
        mCamera->fieldOfView = eng::math::lerp(fov, fov - fovChange, timer / moveTime);
        return;
    }
    // The timer is not stopped, so after the move the camera goes on following the bike.
    cam.setPosition(target);
    mCamera->fieldOfView = fov - fovChange;
    if (world()->time().timeScale < 1 && timer >= restoreTime) world()->time().timeScale = 1;
}

void Motor::UpdateWheelModels() {
    auto follow = [this](eng::WheelCollider* wheel, eng::Transform* model) {
        eng::Vec3 pos;
        eng::Quat rot;
        if (!model || !VehiclePhysics::WheelDrawPose(wheel, transform(), pos, rot)) return;
        model->setRotation(rot * eng::math::angleAxis(-90, eng::Vec3(0, 1, 0)));
        model->setPosition(pos);
        eng::Vec3 local = model->localPosition();
        // The wheel pose is in world space; clearing local z afterwards keeps the model in its
        // parent's plane.
        local.z = 0;
        model->setLocalPosition(local);
    };
    // The right-hand wheels alone place the models, as the skin has one model for the front and
    // one for the rear.
    follow(wheelRR.get(), mRearWheel.get());
    follow(wheelFR.get(), mFrontWheel.get());
}

void Motor::RecomputeFanForce() {
    // Volumes destroyed since the last call must go first, because the loop below dereferences
    // each entry.
    std::erase_if(mFanList, [](const eng::Ref<eng::Collider>& c) { return !c; });
    std::vector<eng::Vec3> ups;
    for (auto& c : mFanList)
        if (eng::GameObject* g = VehiclePhysics::ObjectOf(*c)) ups.push_back(g->transform().up());
    mFanForce = DriveMath::DistinctSum(ups);
}

void Motor::SetRearTorque(float torque) {
    VehiclePhysics::SetMotorTorque(wheelRL.get(), torque);
    VehiclePhysics::SetMotorTorque(wheelRR.get(), torque);
}

void Motor::SetBrakeTorque(float torque) {
    for (auto* w : {wheelFR.get(), wheelRR.get(), wheelRL.get(), wheelFL.get()})
        VehiclePhysics::SetBrakeTorque(w, torque);
}

void Motor::SetEngineVolume(float from, float to, float seconds) {
    // The callback holds its own reference and checks it, since the sound may be gone before the
    // fade ends.
    eng::Ref<eng::AudioSource> sound = motoSound;
    MotorLinks::TweenNumber(gameObject(), from, to, seconds, [sound](float value) {
        if (sound) sound->setVolume(value);
    });
}

void Motor::StopDriveEffect() {
    if (_particleSystem) _particleSystem->stop();
}
