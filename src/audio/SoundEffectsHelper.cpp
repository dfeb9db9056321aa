#include "audio/SoundEffectsHelper.h"

SoundEffectsHelper* SoundEffectsHelper::Instance = nullptr;

void SoundEffectsHelper::awake() {
    if (!Instance) Instance = this;
}

void SoundEffectsHelper::onDestroy() {
    if (Instance == this) Instance = nullptr;
}

// Filled in by the sound effects feature (plays the clip on the main effects source).
void SoundEffectsHelper::MakeSound(const std::shared_ptr<eng::AudioClip>&) {}

// Filled in by the sound effects feature (overlays the cheer at the given volume).
void SoundEffectsHelper::MakeCheersSound(float) {}
