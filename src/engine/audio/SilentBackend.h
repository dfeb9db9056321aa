// Private: the backend used when there is no sound device (tests, CI, headless runs,
// or forced). It plays nothing but moves every voice's play head along the audio
// clock at the voice's pitch, so positions, ends and loops match a real device.
#pragma once

#include "engine/audio/AudioBackend.h"
#include "engine/audio/AudioClock.h"

#include <unordered_map>

namespace eng {

class SilentBackend final : public AudioBackend {
public:
    explicit SilentBackend(const AudioClock& clock) : mClock(clock) {}

    std::string_view name() const override { return "silent"; }
    Voice createVoice() override;
    void destroyVoice(Voice v) override { mVoices.erase(v); }
    bool canStart(const AudioClip&) const override { return true; } // the length is all it needs
    bool start(Voice v, const AudioClip& clip, double offset) override;
    void stop(Voice v) override;
    void pause(Voice v) override;
    void resume(Voice v) override;
    void seek(Voice v, double offset) override;
    void setGain(Voice, float) override {}
    void setPitch(Voice v, float pitch) override;
    void setLoop(Voice v, bool loop) override;
    void setPosition(Voice, const Vec3&) override {}
    bool finished(Voice v) override;
    double position(Voice v) override;

private:
    enum class State { Stopped, Playing, Paused };
    struct Head {
        State state = State::Stopped;
        double length = 0;
        double anchorTime = 0; // clock time at which the head was at anchorPos
        double anchorPos = 0;
        float pitch = 1;
        bool loop = false;
    };
    double rawPosition(const Head& h) const;
    double wrapped(const Head& h) const;
    void rebase(Head& h);
    Head* find(Voice v);

    const AudioClock& mClock;
    std::unordered_map<Voice, Head> mVoices;
    Voice mNext = 1;
};

} // namespace eng
