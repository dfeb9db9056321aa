#include "audio/SoundEffectsHelper.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/Random.h"
#include "engine/core/World.h"

SoundEffectsHelper* SoundEffectsHelper::Instance = nullptr;

namespace {
constexpr float BOMB_PITCH_MIN = 0.95f;
constexpr float BOMB_PITCH_MAX = 1.1f;
} // namespace

void SoundEffectsHelper::awake() {
    // A helper of an unloaded scene has cleared itself in onDestroy, so this takes over.
    if (!Instance) Instance = this;
}

void SoundEffectsHelper::onDestroy() {
    if (Instance == this) Instance = nullptr;
}

void SoundEffectsHelper::MakeSound(const std::shared_ptr<eng::AudioClip>& clip) {
    if (sfxVol <= 0 || !clip || !currentAudioSourceSFX) return;
    eng::AudioSource& source = *currentAudioSourceSFX;
    source.setSpatialBlend(0);
    source.setClip(clip);
    source.setVolume(sfxVol);
    source.play();
}

void SoundEffectsHelper::MakeSoundOneShot(const std::shared_ptr<eng::AudioClip>& clip) {
    if (sfxVol <= 0 || !clip || !currentAudioSourceSFX) return;
    currentAudioSourceSFX->setSpatialBlend(0);
    currentAudioSourceSFX->setVolume(sfxVol);
    currentAudioSourceSFX->playOneShot(clip);
}

void SoundEffectsHelper::MakeCheersSound(float vol) { Overlay(cheersSFX, cheersClip, vol, 1); }

void SoundEffectsHelper::MakeCollectCoinSound(float vol) { Overlay(cheersSFX, collectCoinClip, vol, 1); }

void SoundEffectsHelper::MakeBombSound(float vol) {
    Overlay(cheersSFX, bombClip, vol, world()->random().range(BOMB_PITCH_MIN, BOMB_PITCH_MAX));
}

void SoundEffectsHelper::Overlay(const eng::Ref<eng::AudioSource>& source, const std::shared_ptr<eng::AudioClip>& clip,
                                 float vol, float pitch) {
    if (sfxVol <= 0 || !clip || !source) return;
    source->setSpatialBlend(0);
    source->setPitch(pitch);
    source->playOneShot(clip, vol);
}
