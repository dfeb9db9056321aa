// Motor: the bike with its rider. One per game scene, reached through Instance.
// The body stays kinematic at the start marker until the first Run(); the skin (bike
// and rider models) is a template loaded by skin id and kept across attempts.
// Driving lives in MotorDrive.cpp, contacts, goal and crash in MotorContacts.cpp,
// skins and the portal clone in MotorSkin.cpp.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/math/Math.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace eng {
class AudioSource;
class Camera;
class Collider;
class GameObject;
class ParticleSystem;
class Renderer;
class Rigidbody;
class Shader;
class Transform;
class WheelCollider;
} // namespace eng

class Motor : public eng::Component {
public:
    // Drive tuning.
    static constexpr float THROTTLE_RISE = 3.0f;      // per second while held
    static constexpr float THROTTLE_RECOVERY = 1.5f;  // per second after release
    static constexpr float DRAG_DRIVEN = 0.05f;
    static constexpr float DRAG_RESTING = 5.0f;
    static constexpr float DRAG_AIR = 0.5f;
    static constexpr float WIND_ACCELERATION = 18.0f;
    static constexpr float SPRING_SPEED = 22.0f;
    static constexpr float SPRING_LOCKOUT = 0.15f;
    static constexpr float CRASH_LOSE_DELAY = 2.5f;
    static constexpr float WIN_BRAKE_TORQUE = 100000.0f;
    static constexpr float RAGDOLL_WHEEL_MASS = 100.0f;

    static Motor* Instance;
    static float motorForce;
    static std::shared_ptr<eng::Shader> sClipShader;
    static std::shared_ptr<eng::GameObject> sMotorPrefab;
    static int sMotorSkinId;

    // Set in the scene.
    eng::Ref<eng::AudioSource> motoSound;
    eng::Ref<eng::WheelCollider> wheelFL, wheelFR, wheelRL, wheelRR;
    eng::Vec3 sens{0.5f, 0.3f, 0.5f};
    float disToGround = 1.0f;
    eng::Ref<eng::GameObject> sensorWinFar;

    // Kept by the code; fresh every attempt.
    bool _isOnHit = false;
    eng::Ref<eng::ParticleSystem> _particleSystem;
    float v = 0;
    bool isOnGround = false;
    bool isRagdoll = false;
    bool isRun = false;
    bool isWin = false;
    bool isWinButNotInGround = false;
    eng::Ref<eng::Rigidbody> mRigidBody;
    eng::Ref<eng::Transform> mDriver;
    std::vector<eng::Ref<eng::Rigidbody>> mDriverParts;
    std::vector<eng::Ref<eng::Renderer>> mRenderers;
    std::shared_ptr<eng::Shader> mOriginalShader;
    eng::Ref<eng::Transform> mFrontWheel, mRearWheel;
    eng::Ref<eng::Camera> mCamera;
    float mCameraTimer = -1;
    float mCameraTimer2 = -2;
    float mCameraDistance = 0;
    eng::Vec3 mCameraStartPosition{0};
    float mAccelerationFactor = 0;
    eng::Vec3 mFanForce{0};
    std::vector<eng::Ref<eng::Collider>> mFanList;
    // Springs used recently, with the seconds left before each can launch again.
    std::vector<std::pair<eng::Ref<eng::Collider>, float>> mSpringTimer;
    eng::Ref<eng::Transform> mOriginPortal, mDestinationPortal, mCurrentPortal;
    eng::Ref<eng::Transform> mClone;
    std::vector<eng::Ref<eng::Renderer>> mCloneRenderers;
    bool mTriggeredHelp = false;
    int mCoinCollected = 0;

    // Set-up and skins.
    void Initialize();
    void LoadSkin();
    void CreateClone();

    bool IsOnGround();
    bool IsTriggerHit() const { return _isOnHit; }
    void SetIsTriggerHit(bool hit) { _isOnHit = hit; }
    bool IsHelpTriggered() const { return mTriggeredHelp; }
    int GetCoinCollected() const { return mCoinCollected; }

    // Driving.
    void Run();
    void StopRun();
    void UpdateSpeed(const std::string& text);

    // Goal and crash.
    void EnterGoal();
    void ActWin();
    void EnableRagdoll(float delay);

    // Developer buttons.
    void onClickCheatWin();
    void onClickCheatZoom();

    void awake() override;
    void onDestroy() override;
    void update() override;
    void fixedUpdate() override;
    void onTriggerEnter(eng::Collider& other) override;
    void onTriggerExit(eng::Collider& other) override;

private:
    float mStartFieldOfView = 60; // until the game controller tells its game field of view
    // How many of the vehicle's colliders are inside each trigger volume.
    std::vector<std::pair<eng::Ref<eng::Collider>, int>> mOverlaps;

    // MotorDrive.cpp
    void UpdateSpringTimers(float dt);
    void UpdateDrive();
    void UpdateZoom(float& timer, float moveTime, float fovChange, float restoreTime);
    void UpdateWheelModels();
    void RecomputeFanForce();
    void SetRearTorque(float torque);
    void SetBrakeTorque(float torque);
    void SetEngineVolume(float from, float to, float seconds);
    void StopDriveEffect();

    // MotorContacts.cpp
    int CountOverlap(eng::Collider& volume, int change);
    void BlastFrom(const eng::Transform& bomb);
    void LaunchFrom(eng::Collider& spring);
    void StartPortalPassage(eng::Transform& portal);
    void CheckPortalCrossing();
    bool InPortalOpening(const eng::Transform& portal) const;
    void FollowWithClone();
    void EndPortalPassage();
    void SetClip(const std::vector<eng::Ref<eng::Renderer>>& renderers, const eng::Transform& portal);
    void PlayWinAnimation();
    eng::Transform* SkinRoot() const;
};
