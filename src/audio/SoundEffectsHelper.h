// SoundEffectsHelper: the game scene's single sound-effects player. Every other part
// plays its sounds through it and owns no audio source; it also keeps the master
// volumes that the sound toggles set and the music player reads.
#pragma once

#include "engine/core/Component.h"

#include <memory>

namespace eng {
class AudioClip;
}

class SoundEffectsHelper : public eng::Component {
public:
    static SoundEffectsHelper* Instance;

    float bgmVol = 0.5f;
    float sfxVol = 1.0f;
    float minPitch = 0.5f;
    float maxPitch = 1.5f;

    std::shared_ptr<eng::AudioClip> buttonClip;
    std::shared_ptr<eng::AudioClip> cheersClip;

    void awake() override;
    void onDestroy() override;

    void MakeSound(const std::shared_ptr<eng::AudioClip>& clip);
    void MakeButtonSound() { MakeSound(buttonClip); }
    void MakeCheersSound(float vol);
};
