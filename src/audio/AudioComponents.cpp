/*
 * Registers the game's three audio components with the engine's component registry, pairing a text
 * name for each type and field with the C++ member it stands for. Scene and prefab data name
 * components and fields by such strings, so registration has to come before loading content that
 * uses them. The function holds no state of its own; it only fills the shared registry.
 */
#include "audio/AudioComponents.h"

#include "audio/SoundEffectsHelper.h"
#include "audio/SoundManager.h"
#include "audio/SoundToggle.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/ComponentRegistry.h"

void RegisterAudioComponents() {
    using S = SoundEffectsHelper;
    // Each string is independent of the member beside it: renaming a member needs no change to the
    // data, while changing a string cuts off files that still use the old one. A member left out
    // of this chain cannot be set by name.
    eng::ComponentRegistry::instance()
        .add<S>("SoundEffectsHelper")
        .field("bgmVol", &S::bgmVol)
        .field("sfxVol", &S::sfxVol)
        .field("minPitch", &S::minPitch)
        .field("maxPitch", &S::maxPitch)
        .field("buttonClip", &S::buttonClip)
        .field("kickOffClip", &S::kickOffClip)
        .field("matchEndClip", &S::matchEndClip)
        .field("bombClip", &S::bombClip)
        .field("cheersClip", &S::cheersClip)
        .field("collectCoinClip", &S::collectCoinClip)
        .field("earnCoinClip", &S::earnCoinClip)
        .field("pinPinClip", &S::pinPinClip)
        .field("pinWallClip", &S::pinWallClip)
        .field("ballImpactClip", &S::ballImpactClip)
        .field("sfxTimer", &S::sfxTimer)
        .field("disappoint", &S::disappoint)
        .field("kick", &S::kick)
        .field("purchase", &S::purchase)
        .field("step", &S::step)
        .field("whistle", &S::whistle)
        .field("cheer", &S::cheer)
        .field("coin", &S::coin)
        .field("powerGet", &S::powerGet)
        .field("skill", &S::skill)
        .field("currentAudioSourceSFX", &S::currentAudioSourceSFX)
        .field("collisionSFX", &S::collisionSFX)
        .field("cheersSFX", &S::cheersSFX)
        .field("timerSFX", &S::timerSFX)
        .field("lootSFX", &S::lootSFX);
    eng::ComponentRegistry::instance()
        .add<SoundManager>("SoundManager")
        .field("SoundIntro", &SoundManager::SoundIntro)
        .field("SoundShop", &SoundManager::SoundShop)
        .field("SoundGame", &SoundManager::SoundGame)
        .field("SoundGO", &SoundManager::SoundGO);
    eng::ComponentRegistry::instance().add<SoundToggle>("SoundToggle").field("kind", &SoundToggle::kind);
}
