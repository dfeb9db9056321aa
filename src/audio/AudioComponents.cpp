#include "audio/AudioComponents.h"

#include "audio/SoundEffectsHelper.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/ComponentRegistry.h"

void RegisterAudioComponents() {
    eng::ComponentRegistry::instance()
        .add<SoundEffectsHelper>("SoundEffectsHelper")
        .field("bgmVol", &SoundEffectsHelper::bgmVol)
        .field("sfxVol", &SoundEffectsHelper::sfxVol)
        .field("minPitch", &SoundEffectsHelper::minPitch)
        .field("maxPitch", &SoundEffectsHelper::maxPitch)
        .field("buttonClip", &SoundEffectsHelper::buttonClip)
        .field("bombClip", &SoundEffectsHelper::bombClip)
        .field("cheersClip", &SoundEffectsHelper::cheersClip)
        .field("collectCoinClip", &SoundEffectsHelper::collectCoinClip)
        .field("currentAudioSourceSFX", &SoundEffectsHelper::currentAudioSourceSFX)
        .field("cheersSFX", &SoundEffectsHelper::cheersSFX);
}
