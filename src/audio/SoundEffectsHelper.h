// SoundEffectsHelper: the game scene's single sound-effects player. Every other part
// plays its sounds through it and owns no audio source; it also keeps the master
// volumes that the sound toggles set and the music player reads.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

#include <memory>

namespace eng {
class AudioClip;
class AudioSource;
} // namespace eng

class SoundEffectsHelper : public eng::Component {
public:
    static SoundEffectsHelper* Instance;

    float bgmVol = 0.5f;
    float sfxVol = 1.0f;
    float minPitch = 0.5f;
    float maxPitch = 1.5f;

    std::shared_ptr<eng::AudioClip> buttonClip;
    std::shared_ptr<eng::AudioClip> bombClip;
    std::shared_ptr<eng::AudioClip> cheersClip;
    std::shared_ptr<eng::AudioClip> collectCoinClip;

    eng::Ref<eng::AudioSource> currentAudioSourceSFX;
    eng::Ref<eng::AudioSource> cheersSFX;

    void awake() override;
    void onDestroy() override;

    // Replaces what the main effects source plays.
    void MakeSound(const std::shared_ptr<eng::AudioClip>& clip);
    // Overlays the clip on the main effects source.
    void MakeSoundOneShot(const std::shared_ptr<eng::AudioClip>& clip);
    void MakeButtonSound() { MakeSound(buttonClip); }
    void MakeCheersSound(float vol);
    void MakeCollectCoinSound(float vol);
    void MakeBombSound(float vol);

private:
    void Overlay(const eng::Ref<eng::AudioSource>& source, const std::shared_ptr<eng::AudioClip>& clip, float vol,
                 float pitch);
};
