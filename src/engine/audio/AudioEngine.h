// AudioEngine: the process-wide mixer front. It owns the audio clock, picks one
// backend for the run (OpenAL Soft, or the silent backend when no device opens or
// PADRIDE_AUDIO=silent), and keeps voices: one clip each, startable now or at a time
// of the audio clock, pausable, with gain, pitch, loop and a listener-relative
// position. Voice flags and positions are the same under every backend.
// Main thread only.
#pragma once

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioClock.h"
#include "engine/math/Math.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>

namespace eng {

class AudioBackend;

enum class AudioBackendKind { Auto, Silent, OpenAL };
enum class VoiceState { Idle, Scheduled, Playing, Paused };
using VoiceId = uint32_t; // 0 is no voice; ids are never reused in a process

class AudioEngine {
public:
    // Made on first use with the automatic choice.
    static AudioEngine& instance();
    // The engine if one was made, else null (never makes one).
    static AudioEngine* existing();
    // Replaces the engine; voices of the old one are gone (tests, start-up choice).
    static AudioEngine& restart(AudioBackendKind kind);
    // Silent, with a manual clock that the audio system moves by the frame time, so a
    // headless run (fixed frame time, no sound card) is reproducible.
    static AudioEngine& startHeadless();
    // Closes the device; the next instance() makes a new engine.
    static void shutdown();

    ~AudioEngine();
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    std::string_view backendName() const;
    bool silent() const;

    // Seconds of the audio clock (real time unless manual).
    double clock() const { return mClock.now(); }
    // A manual clock only moves through advanceClock (the audio system advances it by
    // the unscaled frame time in headless runs).
    void setManualClock(bool manual) { mClock.setManual(manual); }
    bool manualClock() const { return mClock.manual(); }
    void advanceClock(double seconds) { mClock.advance(seconds); }

    // Starts due voices and retires finished ones; once per frame.
    void update();

    VoiceId createVoice();
    void destroyVoice(VoiceId v);
    // False for ids of a replaced engine.
    bool hasVoice(VoiceId v) const { return mVoices.count(v) != 0; }
    // Plays from the start, cutting what the voice played; startAt is a time of the
    // audio clock, or any time not after now for at once. A clip whose samples are not
    // made yet has them made on the clips' thread and starts when they are (the voice
    // is Scheduled meanwhile); the silent backend needs only its length.
    void play(VoiceId v, std::shared_ptr<const AudioClip> clip, double startAt = 0);
    void stop(VoiceId v);
    void pause(VoiceId v);  // a scheduled start keeps its remaining wait
    void resume(VoiceId v); // only a paused voice
    void seek(VoiceId v, double seconds);

    void setGain(VoiceId v, float gain);
    void setPitch(VoiceId v, float pitch); // clamped to [0.01, 8]
    void setLoop(VoiceId v, bool loop);
    void setRelativePosition(VoiceId v, const Vec3& relative);

    VoiceState state(VoiceId v);
    // Scheduled or Playing.
    bool busy(VoiceId v);
    // Seconds into the clip; 0 when idle or waiting for its start.
    double position(VoiceId v);
    const AudioClip* clip(VoiceId v) const;
    // When the voice last got play() (audio clock), for choosing which voice to steal.
    double playedAt(VoiceId v) const;

    // Has the clip's samples made ahead when this backend will need them, so its first
    // play does not wait (short effects a scene will play).
    void prepare(const AudioClip& clip);
    // True when a play of the clip would start at once, without waiting for its samples.
    bool canStart(const AudioClip& clip) const;

    void setListener(const Vec3& position) { mListener = position; }
    const Vec3& listener() const { return mListener; }

    // Voices made and not yet destroyed (sources release theirs when destroyed).
    size_t voiceCount() const { return mVoices.size(); }

    // Called by ~AudioClip.
    void forgetClip(uint64_t clipId);

private:
    AudioEngine(AudioBackendKind kind);

    struct Voice {
        uint32_t backend = 0;
        std::shared_ptr<const AudioClip> clip;
        VoiceState state = VoiceState::Idle;
        double startAt = 0;
        double remaining = -1; // paused while scheduled: seconds still to wait
        double playedAt = 0;
        float pitch = 1;
        bool loop = false;
    };
    Voice* find(VoiceId v);
    void refresh(Voice& voice);
    void retire(Voice& voice);

    AudioClock mClock;
    std::unique_ptr<AudioBackend> mBackend;
    std::unordered_map<VoiceId, Voice> mVoices;
    Vec3 mListener{0};
};

} // namespace eng
