// Private to the audio module: what a backend does for the engine. A backend voice
// plays one clip at a time; scheduling, pausing of scheduled starts and the flags the
// game reads are kept by AudioEngine above it, so every backend behaves the same.
#pragma once

#include "engine/audio/AudioClip.h"
#include "engine/math/Math.h"

#include <cstdint>
#include <string_view>

namespace eng {

class AudioBackend {
public:
    using Voice = uint32_t; // 0 is no voice

    virtual ~AudioBackend() = default;
    virtual std::string_view name() const = 0;

    // 0 when the backend has no voice left.
    virtual Voice createVoice() = 0;
    virtual void destroyVoice(Voice v) = 0;

    // False while `clip` has no samples this backend could start now; the engine then
    // has them made off the main thread and starts the voice once they are there.
    virtual bool canStart(const AudioClip& clip) const { return clip.ready(); }
    // Starts `clip` at `offset` seconds into it, cutting what the voice played.
    // False when the clip cannot be played (nothing started).
    virtual bool start(Voice v, const AudioClip& clip, double offset) = 0;
    virtual void stop(Voice v) = 0;
    virtual void pause(Voice v) = 0;
    virtual void resume(Voice v) = 0;
    virtual void seek(Voice v, double offset) = 0;

    virtual void setGain(Voice v, float gain) = 0;
    virtual void setPitch(Voice v, float pitch) = 0;
    virtual void setLoop(Voice v, bool loop) = 0;
    // Relative to the listener, in the engine's left-handed frame; zero is flat.
    virtual void setPosition(Voice v, const Vec3& relative) = 0;

    // True once a started, non-looping voice has reached the end of its clip.
    virtual bool finished(Voice v) = 0;
    // Seconds into the clip of a started or paused voice.
    virtual double position(Voice v) = 0;

    // The clip is gone: drop its upload (voices still holding it were stopped).
    virtual void forgetClip(uint64_t /*clipId*/) {}
};

} // namespace eng
