/*
 * Plays a component's sounds through one voice for its own clip and a fixed set of overlay voices,
 * made in the engine on first need. Settings live in the members and are pushed to the voices when
 * they change and when a voice is made. Stopping, pausing and queries look for an existing engine
 * first, so they never create one. Enabling registers the source with the world's AudioSystem,
 * disabling removes it and stops its sound, and destruction gives the voices back.
 */
#include "engine/audio/AudioSource.h"

#include "engine/audio/AudioSystem.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"

#include <algorithm>
#include <cmath>

namespace eng {
namespace {

AudioEngine& engine() { return AudioEngine::instance(); }

// Skips slots without a voice. Ids left from a replaced engine are still passed on; the engine
// looks them up, finds nothing and ignores them.
template <class F>
void forVoices(VoiceId main, const auto& shots, F f) {
    if (main) f(main);
    for (auto& s : shots)
        if (s.voice) f(s.voice);
}

} // namespace

AudioSource::~AudioSource() { releaseVoices(); }

// Runs from both onDestroy() and the destructor; zeroing the ids makes the second call harmless.
void AudioSource::releaseVoices() {
    AudioEngine* e = AudioEngine::existing();
    if (!e) return;
    forVoices(mMain, mShots, [e](VoiceId v) { e->destroyVoice(v); });
    mMain = 0;
    mShots = {};
}

VoiceId AudioSource::mainVoice() {
    // False for 0 and also after an engine restart, so a lost voice is replaced and given the
    // stored loop, pitch and gain again.
    if (!engine().hasVoice(mMain)) {
        mMain = engine().createVoice();
        engine().setLoop(mMain, mLoop);
        engine().setPitch(mMain, mPitch);
        applyGains();
    }
    return mMain;
}

// Takes the first slot that is not busy, which includes a paused overlay. If all are busy, the one
// with the earliest playedAt() is returned, and the caller's play() cuts it.
AudioSource::Shot& AudioSource::freeShot() {
    AudioEngine& e = engine();
    Shot* best = nullptr;
    for (auto& s : mShots) {
        if (!e.hasVoice(s.voice) || !e.busy(s.voice)) return s;
        if (!best || e.playedAt(s.voice) < e.playedAt(best->voice)) best = &s;
    }
    return *best;
}

void AudioSource::applyGains() {
    if (!AudioEngine::existing()) return;
    const float base = mMute ? 0.0f : std::clamp(mVolume, 0.0f, 1.0f); // files may hold anything
    if (mMain) engine().setGain(mMain, base);
    // Overlays multiply their own scale into the base: volume 0.5 with scale 1.5 gives 0.75, and
    // mute gives 0 whatever the scale.
    for (auto& s : mShots)
        if (s.voice) engine().setGain(s.voice, base * s.scale);
}

void AudioSource::applyPitch() {
    if (!AudioEngine::existing()) return;
    forVoices(mMain, mShots, [this](VoiceId v) { engine().setPitch(v, mPitch); });
}

// Setting the same clip again leaves it playing. A new clip does not start by itself.
void AudioSource::setClip(std::shared_ptr<AudioClip> clip) {
    if (clip == mClip) return;
    if (mMain) engine().stop(mMain);
    mClip = std::move(clip);
}

void AudioSource::setVolume(float volume) {
    mVolume = std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 1.0f;
    applyGains();
}

void AudioSource::setPitch(float pitch) {
    // Stored as given; the engine clamps what the voice uses, so pitch() can differ from what is
    // heard.
    mPitch = pitch;
    applyPitch();
}

void AudioSource::setLoop(bool loop) {
    mLoop = loop;
    if (mMain) engine().setLoop(mMain, loop);
}

void AudioSource::setMute(bool mute) {
    mMute = mute;
    applyGains();
}

void AudioSource::setSpatialBlend(float blend) {
    mSpatialBlend = std::isfinite(blend) ? std::clamp(blend, 0.0f, 1.0f) : 0.0f;
    syncPosition();
}

void AudioSource::play() { playScheduled(0); }

void AudioSource::playDelayed(double seconds) { playScheduled(engine().clock() + std::max(seconds, 0.0)); }

void AudioSource::playScheduled(double clockTime) {
    VoiceId v = mainVoice();
    engine().setLoop(v, mLoop);
    syncPosition();
    engine().play(v, mClip, clockTime);
    // The whole source comes out of a pause: overlays paused with it go on.
    for (auto& s : mShots)
        if (s.voice && engine().state(s.voice) == VoiceState::Paused) engine().resume(s.voice);
}

void AudioSource::playOneShot(std::shared_ptr<AudioClip> clip, float volumeScale) {
    if (!clip) return;
    Shot& s = freeShot();
    if (!engine().hasVoice(s.voice)) {
        s.voice = engine().createVoice();
        engine().setPitch(s.voice, mPitch);
    }
    // The slot keeps this scale so later volume or mute changes can reapply it. Gain and position
    // are set before play() so the sound doesn't begin with those of the slot's last overlay.
    s.scale = std::isfinite(volumeScale) ? std::max(volumeScale, 0.0f) : 1.0f;
    applyGains();
    syncPosition();
    engine().play(s.voice, std::move(clip));
}

void AudioSource::stop() {
    if (!AudioEngine::existing()) return;
    forVoices(mMain, mShots, [](VoiceId v) { engine().stop(v); });
}

void AudioSource::pause() {
    if (!AudioEngine::existing()) return;
    forVoices(mMain, mShots, [](VoiceId v) { engine().pause(v); });
}

void AudioSource::resume() {
    if (!AudioEngine::existing()) return;
    forVoices(mMain, mShots, [](VoiceId v) { engine().resume(v); });
}

bool AudioSource::isPlaying() const {
    AudioEngine* e = AudioEngine::existing();
    if (!e) return false;
    bool playing = false;
    forVoices(mMain, mShots, [&](VoiceId v) { playing = playing || e->busy(v); });
    return playing;
}

// One paused voice is enough, so this and isPlaying() can both be true, as when an overlay is
// started while the own clip is paused.
bool AudioSource::isPaused() const {
    AudioEngine* e = AudioEngine::existing();
    if (!e) return false;
    bool paused = false;
    forVoices(mMain, mShots, [&](VoiceId v) { paused = paused || e->state(v) == VoiceState::Paused; });
    return paused;
}

double AudioSource::time() const {
    AudioEngine* e = AudioEngine::existing();
    return e && mMain ? e->position(mMain) : 0.0;
}

void AudioSource::setTime(double seconds) {
    if (mMain) engine().seek(mMain, seconds);
}

void AudioSource::syncPosition() {
    AudioEngine* e = AudioEngine::existing();
    if (!e) return;
    Vec3 relative(0);
    // Blend shortens the offset: at 0.5, an object 10 units from the listener sounds from 5. With
    // blend 0 the zero offset is still sent, which recentres a source that was spatial before.
    if (mSpatialBlend > 0 && world()) relative = mSpatialBlend * (transform().position() - e->listener());
    forVoices(mMain, mShots, [&](VoiceId v) { e->setRelativePosition(v, relative); });
}

void AudioSource::onEnable() {
    if (World* w = world()) AudioSystem::install(*w).add(*this);
    if (mPlayOnAwake && mClip) play();
}

void AudioSource::onDisable() {
    if (World* w = world())
        if (auto* s = w->system<AudioSystem>()) s->remove(*this);
    stop();
}

void AudioSource::onDestroy() { releaseVoices(); }

} // namespace eng
