/*
 * Plays the game's sound effects through a few shared audio sources, with one helper reachable
 * through a static pointer. On waking it takes its volumes from the preferences and has its clips
 * prepared; the toggles later write those volumes back as 0 or 1. Effects test sfxVol when they
 * start, so a zero volume stops new ones without touching those already playing. Delayed sounds go
 * through tweens that hold a checked reference to the helper, and positioned sounds get a
 * temporary object that is destroyed after the clip.
 */
#include "audio/SoundEffectsHelper.h"

#include "audio/SoundManager.h"

#include "engine/audio/AudioEngine.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/prefs/PreferenceStore.h"
#include "engine/tween/Tween.h"

// Null until a helper wakes and again after that helper is destroyed, so users have to test it.
SoundEffectsHelper* SoundEffectsHelper::Instance = nullptr;

namespace {
constexpr float BOMB_PITCH_MIN = 0.95f;
constexpr float BOMB_PITCH_MAX = 1.1f;

// A stored volume, or the component's own when none is stored or it is out of range.
float StoredVolume(const char* key, float fallback) {
    eng::PreferenceStore& prefs = eng::Prefs::current();
    if (!prefs.hasKey(key)) return fallback;
    const float v = prefs.getFloat(key, fallback);
    // Both ends are accepted, so a stored 0 stays muted. A stored 1.5 fails the test, as does NaN,
    // and the fallback is used.
    return v >= 0 && v <= 1 ? v : fallback;
}
} // namespace

void SoundEffectsHelper::awake() {
    // A helper of an unloaded scene has cleared itself in onDestroy, so this takes over.
    if (!Instance) Instance = this;
    bgmVol = StoredVolume(BGM_VOLUME_KEY, bgmVol);
    sfxVol = StoredVolume(SFX_VOLUME_KEY, sfxVol);
    // The effects are short: made ahead off the main thread, so none waits at its first
    // play. A silent engine needs none of them.
    eng::AudioEngine& engine = eng::AudioEngine::instance();
    for (const auto* clip : {&buttonClip, &kickOffClip, &matchEndClip, &bombClip, &cheersClip, &collectCoinClip,
                             &earnCoinClip, &pinPinClip, &pinWallClip, &ballImpactClip, &sfxTimer, &disappoint, &kick,
                             &purchase, &step, &whistle, &cheer, &coin, &powerGet, &skill})
        if (*clip) engine.prepare(**clip);
}

void SoundEffectsHelper::onDestroy() {
    // A second helper never takes the pointer while it is set, so its destruction must not clear
    // the first one's registration.
    if (Instance == this) Instance = nullptr;
}

// Uses the source's single clip slot, so the next call replaces the clip set here.
// MakeSoundOneShot leaves that slot alone.
void SoundEffectsHelper::MakeSound(const std::shared_ptr<eng::AudioClip>& clip) {
    if (sfxVol <= 0 || !clip || !currentAudioSourceSFX) return;
    eng::AudioSource& source = *currentAudioSourceSFX;
    source.setClip(clip);
    source.play();
    source.setVolume(sfxVol);
    source.setSpatialBlend(0);
}

void SoundEffectsHelper::MakeSoundOneShot(const std::shared_ptr<eng::AudioClip>& clip) {
    if (sfxVol <= 0 || !clip || !currentAudioSourceSFX) return;
    currentAudioSourceSFX->setVolume(sfxVol);
    currentAudioSourceSFX->setSpatialBlend(0);
    currentAudioSourceSFX->playOneShot(clip);
}

// The pitch of 1 is passed explicitly because MakeBombSound leaves a random pitch on this same
// source.
void SoundEffectsHelper::MakeCheersSound(float vol) { Overlay(cheersSFX, cheersClip, vol, 1); }

void SoundEffectsHelper::MakeCollectCoinSound(float vol) { Overlay(cheersSFX, collectCoinClip, vol, 1); }

void SoundEffectsHelper::MakeBombSound(float vol) {
    if (sfxVol <= 0) return; // no draw either, so silence leaves the game's random sequence alone
    // The pitch is drawn before Overlay checks the clip and source, so a missing one still uses up
    // a random number.
    Overlay(cheersSFX, bombClip, vol, world()->random().range(BOMB_PITCH_MIN, BOMB_PITCH_MAX));
}

// The volume given replaces the source's: sfxVol only gates.
void SoundEffectsHelper::Overlay(const eng::Ref<eng::AudioSource>& source, const std::shared_ptr<eng::AudioClip>& clip,
                                 float vol, float pitch) {
    // With sfxVol at 0.3 and vol at 0.8 the source is set to 0.8. Cheers, coins and bombs share
    // one source, so the latest call decides its volume and pitch.
    if (sfxVol <= 0 || !clip || !source) return;
    source->playOneShot(clip);
    source->setVolume(vol);
    source->setPitch(pitch);
    source->setSpatialBlend(0);
}

void SoundEffectsHelper::MakeCollisionSound(CollisionType collisionType, float vol) {
    if (sfxVol <= 0 || !collisionSFX) return;
    std::shared_ptr<eng::AudioClip> clip;
    switch (collisionType) {
    case CollisionType::PinToPin: clip = pinPinClip; break;
    case CollisionType::PinToWall: clip = pinWallClip; break;
    case CollisionType::BallImpact: clip = ballImpactClip; break;
    }
    // An unset clip returns here, before the pitch draw, so it does not advance the random
    // sequence.
    if (!clip) return;
    collisionSFX->playOneShot(clip);
    collisionSFX->setVolume(vol);
    collisionSFX->setSpatialBlend(0);
    collisionSFX->setPitch(world()->random().range(minPitch, maxPitch));
}

void SoundEffectsHelper::MakeCollisionSound() {
    if (sfxVol <= 0) return;
    const std::shared_ptr<eng::AudioClip>* clips[] = {&ballImpactClip, &pinPinClip, &pinWallClip};
    // The draw has to be 0, 1 or 2 to index the three entries. It happens even if the chosen clip
    // turns out to be unset.
    const std::shared_ptr<eng::AudioClip>& clip = *clips[world()->random().range(0, 3)];
    eng::AudioSource* source = PlayClipAt(clip, transform().position());
    if (!source) return;
    source->setVolume(sfxVol);
    source->setSpatialBlend(0);
    source->setPitch(world()->random().range(minPitch, maxPitch));
}

// Returns null only when there is no clip. The returned source belongs to the temporary object, so
// callers may adjust it at once but must not keep the pointer beyond the clip's length plus
// TEMP_AUDIO_LINGER.
eng::AudioSource* SoundEffectsHelper::PlayClipAt(const std::shared_ptr<eng::AudioClip>& clip, const eng::Vec3& pos) {
    if (!clip) return nullptr;
    eng::GameObject& temp = world()->createObject("TempAudio");
    temp.transform().setPosition(pos);
    auto& source = temp.addComponent<eng::AudioSource>();
    source.setPlayOnAwake(false);
    source.setClip(clip);
    source.play();
    world()->destroy(temp, static_cast<float>(clip->length()) + TEMP_AUDIO_LINGER);
    return &source;
}

// The reference is tested when the call fires, in case the helper has gone by then. MakeSound also
// reads sfxVol at that moment, so muting during the delay silences the sound.
void SoundEffectsHelper::MakeMatchEndSoundDelay(float delay) {
    eng::Tween::delayedCall(*this, delay, [self = refAs<SoundEffectsHelper>()] {
        if (self) self->MakeSound(self->matchEndClip);
    }, {.scaled = true});
}

void SoundEffectsHelper::MakeSoundStep() {
    eng::Tween::delayedCall(*this, STEP_FIRST_DELAY, [self = refAs<SoundEffectsHelper>()] {
        if (self) self->PlayStep(STEP_COUNT);
    }, {.scaled = true});
}

// Each call plays one step and schedules the next with a smaller count: 3 plays, then 2, then 1,
// which stops, giving three steps. Muting does not break the chain, so steps left after unmuting
// are heard.
void SoundEffectsHelper::PlayStep(int left) {
    MakeSound(step);
    if (left <= 1) return;
    eng::Tween::delayedCall(*this, STEP_GAP, [self = refAs<SoundEffectsHelper>(), left] {
        if (self) self->PlayStep(left - 1);
    }, {.scaled = true});
}

// Plays whatever clip the source already holds and loops it until StopTimerNearLimit.
void SoundEffectsHelper::MakeTimerNearLimit() {
    if (!timerSFX) return;
    timerSFX->play();
    timerSFX->setLoop(true);
}

void SoundEffectsHelper::StopTimerNearLimit() {
    if (timerSFX) timerSFX->stop();
}

void SoundEffectsHelper::RaiseCheersVol() {
    if (cheersSFX) cheersSFX->setVolume(1);
}

// Calls the given member function on each source that is set. The timer source and the temporary
// ones from PlayClipAt are not in the list, so stopping or pausing gameplay sound does not reach
// them.
void SoundEffectsHelper::EachGameplaySource(void (eng::AudioSource::*action)()) {
    for (auto* s : {currentAudioSourceSFX.get(), collisionSFX.get(), cheersSFX.get()})
        if (s) (s->*action)();
}

void SoundEffectsHelper::StopGameplaySound() { EachGameplaySource(&eng::AudioSource::stop); }
void SoundEffectsHelper::PauseGameplaySound() { EachGameplaySource(&eng::AudioSource::pause); }
void SoundEffectsHelper::UnpauseGameplaySound() { EachGameplaySource(&eng::AudioSource::resume); }

// Only full or silent is stored, so a volume of 0.4 switched off and on again comes back as 1. The
// next helper to wake reads the stored value.
void SoundEffectsHelper::ToggleBgm(bool isOn) {
    bgmVol = isOn ? 1.0f : 0.0f;
    eng::Prefs::current().setFloat(BGM_VOLUME_KEY, bgmVol);
    if (SoundManager::Instance) SoundManager::Instance->TogglePlayPause(isOn);
}

void SoundEffectsHelper::ToggleSfx(bool isOn) {
    sfxVol = isOn ? 1.0f : 0.0f;
    eng::Prefs::current().setFloat(SFX_VOLUME_KEY, sfxVol);
}
