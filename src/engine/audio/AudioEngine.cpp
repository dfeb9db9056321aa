/*
 * Keeps one engine for the process and runs each voice as a small state machine over a single
 * backend. play() leaves a voice Scheduled; refresh() starts it on the backend once it is due and
 * retires it once it has finished. update() refreshes every voice, and calls that read or change a
 * voice's timing refresh it first, so they act on the state as of now and not of the last frame.
 * The voice map holds clip, timing and flags, while the backend is reached through the handle kept
 * in each voice.
 */
#include "engine/audio/AudioEngine.h"

#include "engine/audio/OpenAlBackend.h"
#include "engine/audio/SilentBackend.h"
#include "engine/core/Log.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace eng {
namespace {

AudioEngine* gEngine = nullptr;
// Lives outside the engine so that counting goes on across restart(): an id from a replaced engine
// then misses in the new map instead of naming a new voice.
VoiceId gNextVoice = 1;
bool gAtExit = false;

// Read only when instance() has to make the engine; restart() with an explicit kind bypasses it.
// Unset or empty means Auto, and an unknown value is logged and also gives Auto.
AudioBackendKind kindFromEnvironment() {
    const char* v = std::getenv("PADRIDE_AUDIO");
    if (!v || !*v) return AudioBackendKind::Auto;
    std::string s(v);
    if (s == "silent" || s == "off" || s == "none") return AudioBackendKind::Silent;
    if (s == "openal") return AudioBackendKind::OpenAL;
    Log::warning("audio", "PADRIDE_AUDIO=\"" + s + "\" is not silent or openal; choosing automatically");
    return AudioBackendKind::Auto;
}

} // namespace

AudioEngine& AudioEngine::instance() {
    if (!gEngine) restart(kindFromEnvironment());
    return *gEngine;
}

AudioEngine* AudioEngine::existing() { return gEngine; }

// The old engine is closed before the new one opens its backend. References to the old engine
// dangle after this call.
AudioEngine& AudioEngine::restart(AudioBackendKind kind) {
    shutdown();
    gEngine = new AudioEngine(kind);
    // One registration is enough however often the engine is replaced, since shutdown() acts on
    // whichever engine is current.
    if (!gAtExit) {
        // Closes the device before static clips go, so none calls into a dead engine.
        std::atexit(&AudioEngine::shutdown);
        gAtExit = true;
    }
    return *gEngine;
}

AudioEngine& AudioEngine::startHeadless() {
    AudioEngine& e = restart(AudioBackendKind::Silent);
    e.setManualClock(true);
    return e;
}

// The pointer is cleared before the delete, so existing() returns null while the destructor runs.
// With no engine this does nothing, so it may be called repeatedly.
void AudioEngine::shutdown() {
    AudioEngine* e = gEngine;
    gEngine = nullptr;
    delete e;
}

// Auto and OpenAL behave alike: if no device opens, the silent backend takes over. mBackend is
// therefore set once construction ends, and the other methods use it unchecked.
AudioEngine::AudioEngine(AudioBackendKind kind) {
    if (kind != AudioBackendKind::Silent) {
        std::string why;
        auto al = OpenAlBackend::open(why);
        if (al) {
            Log::info("audio", "OpenAL device \"" + al->deviceName() + "\"");
            mBackend = std::move(al);
        } else {
            Log::info("audio", why + "; sound is silent");
        }
    }
    if (!mBackend) mBackend = std::make_unique<SilentBackend>(mClock);
}

AudioEngine::~AudioEngine() {
    mVoices.clear(); // clips may go here; gEngine is already null so they don't call back
    mBackend.reset();
}

std::string_view AudioEngine::backendName() const { return mBackend->name(); }
bool AudioEngine::silent() const { return mBackend->name() == "silent"; }

AudioEngine::Voice* AudioEngine::find(VoiceId v) {
    auto it = mVoices.find(v);
    return it == mVoices.end() ? nullptr : &it->second;
}

// A backend handle of 0 means the backend gave no voice. The id is still valid, but play() leaves
// such a voice idle.
VoiceId AudioEngine::createVoice() {
    VoiceId id = gNextVoice++;
    mVoices[id].backend = mBackend->createVoice();
    return id;
}

void AudioEngine::destroyVoice(VoiceId v) {
    auto it = mVoices.find(v);
    if (it == mVoices.end()) return;
    if (it->second.backend) mBackend->destroyVoice(it->second.backend);
    auto clip = std::move(it->second.clip); // released after the erase
    mVoices.erase(it);
}

// Stops the backend voice before dropping the clip, because this may be the last reference and the
// backend should no longer be playing it by then.
void AudioEngine::retire(Voice& voice) {
    if (voice.backend) mBackend->stop(voice.backend);
    voice.state = VoiceState::Idle;
    voice.remaining = -1;
    voice.clip.reset();
}

void AudioEngine::refresh(Voice& voice) {
    const double now = mClock.now();
    // Moving startAt along on each refresh keeps the wait for samples from counting as lateness,
    // which would skip the clip's beginning.
    if (voice.state == VoiceState::Scheduled && now >= voice.startAt && !mBackend->canStart(*voice.clip)) {
        voice.startAt = now; // plays from its start once its samples are made
        return;
    }
    if (voice.state == VoiceState::Scheduled && now >= voice.startAt) {
        // Start where the clip would be had it started on time, so the line stays on the clock.
        double offset = (now - voice.startAt) * voice.pitch;
        // Example: a start due at 10.0 but seen at 10.5 with pitch 2 gives offset 1.0. A looping
        // clip of 0.75 s starts at 0.25; without loop it is already over and is retired unheard.
        const double length = voice.clip->length();
        if (voice.loop && length > 0) offset = std::fmod(offset, length);
        if ((!voice.loop && offset >= length) || !mBackend->start(voice.backend, *voice.clip, offset)) {
            retire(voice);
            return;
        }
        voice.state = VoiceState::Playing;
    }
    if (voice.state == VoiceState::Playing && mBackend->finished(voice.backend)) retire(voice);
}

void AudioEngine::update() {
    for (auto& [id, voice] : mVoices) refresh(voice);
}

void AudioEngine::play(VoiceId v, std::shared_ptr<const AudioClip> clip, double startAt) {
    Voice* voice = find(v);
    if (!voice) return;
    // Done before the clip is checked, so playing a null or empty clip still silences the voice.
    retire(*voice);
    if (!clip || clip->frames() == 0 || !voice->backend) return;
    if (!mBackend->canStart(*clip)) clip->prepare(true);
    voice->clip = std::move(clip);
    voice->state = VoiceState::Scheduled;
    voice->playedAt = mClock.now();
    // A past time becomes now, so the clip begins at its start and not partway in: startAt 0 at
    // clock 12.5 becomes 12.5. The refresh below then starts it without waiting for update().
    voice->startAt = std::max(startAt, voice->playedAt);
    refresh(*voice);
}

void AudioEngine::stop(VoiceId v) {
    if (Voice* voice = find(v)) retire(*voice);
}

void AudioEngine::pause(VoiceId v) {
    Voice* voice = find(v);
    if (!voice) return;
    // A start that is already due goes to the backend first, so it is paused as a playing clip and
    // not as a wait.
    refresh(*voice);
    if (voice->state == VoiceState::Scheduled) {
        voice->remaining = voice->startAt - mClock.now();
        voice->state = VoiceState::Paused;
    } else if (voice->state == VoiceState::Playing) {
        mBackend->pause(voice->backend);
        voice->state = VoiceState::Paused;
    }
}

void AudioEngine::resume(VoiceId v) {
    Voice* voice = find(v);
    if (!voice || voice->state != VoiceState::Paused) return;
    // Takes up the unfinished wait from now: with 2 s left, resuming at clock 30 gives startAt 32.
    if (voice->remaining >= 0) {
        voice->startAt = mClock.now() + voice->remaining;
        voice->remaining = -1;
        voice->state = VoiceState::Scheduled;
    } else {
        mBackend->resume(voice->backend);
        voice->state = VoiceState::Playing;
    }
    refresh(*voice);
}

void AudioEngine::seek(VoiceId v, double seconds) {
    Voice* voice = find(v);
    if (!voice) return;
    refresh(*voice);
    // Only a clip that has started can seek; a voice still waiting for its start ignores the call.
    if (voice->state == VoiceState::Playing || (voice->state == VoiceState::Paused && voice->remaining < 0))
        mBackend->seek(voice->backend, std::clamp(seconds, 0.0, voice->clip->length()));
}

void AudioEngine::setGain(VoiceId v, float gain) {
    if (Voice* voice = find(v); voice && voice->backend) mBackend->setGain(voice->backend, std::max(gain, 0.0f));
}

void AudioEngine::setPitch(VoiceId v, float pitch) {
    Voice* voice = find(v);
    if (!voice) return;
    refresh(*voice); // a start that is due takes the old pitch up to now
    // Non-finite values are replaced first because std::clamp lets a NaN through.
    voice->pitch = std::clamp(std::isfinite(pitch) ? pitch : 1.0f, 0.01f, 8.0f);
    if (voice->backend) mBackend->setPitch(voice->backend, voice->pitch);
}

void AudioEngine::setLoop(VoiceId v, bool loop) {
    Voice* voice = find(v);
    if (!voice) return;
    // Lateness and the end of the clip are judged under the old loop flag before it changes.
    refresh(*voice);
    voice->loop = loop;
    if (voice->backend) mBackend->setLoop(voice->backend, loop);
}

void AudioEngine::setRelativePosition(VoiceId v, const Vec3& relative) {
    if (Voice* voice = find(v); voice && voice->backend) mBackend->setPosition(voice->backend, relative);
}

VoiceState AudioEngine::state(VoiceId v) {
    Voice* voice = find(v);
    if (!voice) return VoiceState::Idle;
    refresh(*voice);
    return voice->state;
}

bool AudioEngine::busy(VoiceId v) {
    VoiceState s = state(v);
    return s == VoiceState::Scheduled || s == VoiceState::Playing;
}

double AudioEngine::position(VoiceId v) {
    Voice* voice = find(v);
    if (!voice) return 0;
    refresh(*voice);
    if (voice->state == VoiceState::Playing || (voice->state == VoiceState::Paused && voice->remaining < 0))
        return mBackend->position(voice->backend);
    return 0;
}

// The pointer is borrowed: the voice drops its reference when retired, which any refresh may do,
// so don't keep it.
const AudioClip* AudioEngine::clip(VoiceId v) const {
    auto it = mVoices.find(v);
    return it == mVoices.end() ? nullptr : it->second.clip.get();
}

double AudioEngine::playedAt(VoiceId v) const {
    auto it = mVoices.find(v);
    return it == mVoices.end() ? 0 : it->second.playedAt;
}

void AudioEngine::prepare(const AudioClip& clip) {
    if (!mBackend->canStart(clip)) clip.prepare();
}

bool AudioEngine::canStart(const AudioClip& clip) const { return mBackend->canStart(clip); }

void AudioEngine::forgetClip(uint64_t clipId) { mBackend->forgetClip(clipId); }

} // namespace eng
