#include "audio/AudioComponents.h"

#include "audio/SoundEffectsHelper.h"

#include "engine/core/ComponentRegistry.h"

void RegisterAudioComponents() {
    // The clip and source fields join when the audio module's types are in.
    eng::ComponentRegistry::instance()
        .add<SoundEffectsHelper>("SoundEffectsHelper")
        .field("bgmVol", &SoundEffectsHelper::bgmVol)
        .field("sfxVol", &SoundEffectsHelper::sfxVol)
        .field("minPitch", &SoundEffectsHelper::minPitch)
        .field("maxPitch", &SoundEffectsHelper::maxPitch);
}
