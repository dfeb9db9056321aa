// SoundEffectsHelper: the game scene's single sound-effects player. Every other part
// plays its sounds through it and owns no audio source; it also keeps the master
// volumes that the sound toggles set and the music player reads.
//
// The toggles store the volumes under "bgmVol" and "sfxVol"; a helper that starts
// reads them back, so sound switched off stays off over scene loads and restarts.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/math/Math.h"

#include <memory>

namespace eng {
class AudioClip;
class AudioSource;
} // namespace eng

class SoundEffectsHelper : public eng::Component {
public:
    enum class CollisionType { PinToPin = 0, PinToWall = 1, BallImpact = 2 };

    static SoundEffectsHelper* Instance;
    static constexpr const char* BGM_VOLUME_KEY = "bgmVol";
    static constexpr const char* SFX_VOLUME_KEY = "sfxVol";
    static constexpr float STEP_FIRST_DELAY = 0.3f;
    static constexpr float STEP_GAP = 0.15f;
    static constexpr int STEP_COUNT = 5;
    static constexpr float TEMP_AUDIO_LINGER = 1.0f;

    float bgmVol = 0.5f;
    float sfxVol = 1.0f;
    float minPitch = 0.5f;
    float maxPitch = 1.5f;

    std::shared_ptr<eng::AudioClip> buttonClip;
    std::shared_ptr<eng::AudioClip> kickOffClip;
    std::shared_ptr<eng::AudioClip> matchEndClip;
    std::shared_ptr<eng::AudioClip> bombClip;
    std::shared_ptr<eng::AudioClip> cheersClip;
    std::shared_ptr<eng::AudioClip> collectCoinClip;
    std::shared_ptr<eng::AudioClip> earnCoinClip;
    std::shared_ptr<eng::AudioClip> pinPinClip;
    std::shared_ptr<eng::AudioClip> pinWallClip;
    std::shared_ptr<eng::AudioClip> ballImpactClip;
    std::shared_ptr<eng::AudioClip> sfxTimer;
    std::shared_ptr<eng::AudioClip> disappoint;
    std::shared_ptr<eng::AudioClip> kick;
    std::shared_ptr<eng::AudioClip> purchase;
    std::shared_ptr<eng::AudioClip> step;
    std::shared_ptr<eng::AudioClip> whistle;
    std::shared_ptr<eng::AudioClip> cheer;
    std::shared_ptr<eng::AudioClip> coin;
    std::shared_ptr<eng::AudioClip> powerGet;
    std::shared_ptr<eng::AudioClip> skill;

    eng::Ref<eng::AudioSource> currentAudioSourceSFX;
    eng::Ref<eng::AudioSource> collisionSFX;
    eng::Ref<eng::AudioSource> cheersSFX;
    eng::Ref<eng::AudioSource> timerSFX;
    eng::Ref<eng::AudioSource> lootSFX;

    void awake() override;
    void onDestroy() override;

    // Replaces what the main effects source plays.
    void MakeSound(const std::shared_ptr<eng::AudioClip>& clip);
    // Overlays the clip on the main effects source.
    void MakeSoundOneShot(const std::shared_ptr<eng::AudioClip>& clip);
    void MakeButtonSound() { MakeSound(buttonClip); }
    void MakeKickOffSound() { MakeSound(kickOffClip); }
    void MakeSoundDissapointed() { MakeSound(disappoint); }
    void MakeSoundPurchase() { MakeSound(purchase); }
    void MakeSoundWhistle() { MakeSound(whistle); }
    void MakeSoundPowerGet() { MakeSound(powerGet); }
    void MakeSoundCoin() { MakeSound(coin); }
    void MakeSoundKick() { MakeSoundOneShot(kick); }
    void MakeSoundSkill() { MakeSoundOneShot(skill); }
    void MakeBombSound(float vol);
    void MakeCollectCoinSound(float vol);
    void MakeCheersSound(float vol);
    void MakeCollisionSound(CollisionType collisionType, float vol);
    // A random one of the three collision clips on a source of its own.
    void MakeCollisionSound();
    // The match-end clip after `delay` seconds of game time.
    void MakeMatchEndSoundDelay(float delay);
    // Five steps, the first 0.3 s of game time after the call, then every 0.15 s.
    void MakeSoundStep();
    // Loops the timer source's own clip; plays whatever sfxVol is.
    void MakeTimerNearLimit();
    void StopTimerNearLimit();
    void RaiseCheersVol();
    void StopGameplaySound();
    void PauseGameplaySound();
    void UnpauseGameplaySound();

    // Master switches: 1 or 0, stored under "bgmVol" / "sfxVol".
    void ToggleBgm(bool isOn);
    void ToggleSfx(bool isOn);

private:
    void Overlay(const eng::Ref<eng::AudioSource>& source, const std::shared_ptr<eng::AudioClip>& clip, float vol,
                 float pitch);
    void PlayStep(int left);
    void EachGameplaySource(void (eng::AudioSource::*action)());
    eng::AudioSource* PlayClipAt(const std::shared_ptr<eng::AudioClip>& clip, const eng::Vec3& pos);
};
