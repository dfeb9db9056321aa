// AudioSource: a component that plays clips. play() starts the clip from its start
// and cuts what the source's own clip played; playOneShot() overlays a clip on one of
// a few extra voices and cuts nothing (the oldest overlay gives way when all are busy).
// stop, pause and resume act on everything the source plays. isPlaying() is false
// while paused and true from a scheduled start until the clip ends. Volume, pitch and
// mute apply to every voice; loop to the own clip only. Spatial blend 0 is flat; 1
// places the sound at the object, relative to the listener.
#pragma once

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioEngine.h"
#include "engine/core/Component.h"

#include <array>
#include <memory>

namespace eng {

class AudioSource : public Component {
public:
    static constexpr int kOneShotVoices = 4;

    ~AudioSource() override;

    const std::shared_ptr<AudioClip>& clip() const { return mClip; }
    // A different clip stops the source's own clip (overlays go on).
    void setClip(std::shared_ptr<AudioClip> clip);
    float volume() const { return mVolume; }
    void setVolume(float volume); // clamped to [0, 1]
    float pitch() const { return mPitch; }
    void setPitch(float pitch);
    bool loop() const { return mLoop; }
    void setLoop(bool loop);
    bool mute() const { return mMute; }
    void setMute(bool mute);
    float spatialBlend() const { return mSpatialBlend; }
    void setSpatialBlend(float blend); // clamped to [0, 1]
    bool playOnAwake() const { return mPlayOnAwake; }
    void setPlayOnAwake(bool play) { mPlayOnAwake = play; }

    void play();
    // Starts at `clockTime` seconds of the audio clock; playing from now on.
    void playScheduled(double clockTime);
    void playDelayed(double seconds);
    void playOneShot(std::shared_ptr<AudioClip> clip, float volumeScale = 1.0f);
    void stop();
    void pause();
    void resume();

    bool isPlaying() const;
    bool isPaused() const;
    // Seconds into the own clip; 0 when stopped or waiting for a scheduled start.
    double time() const;
    void setTime(double seconds);

    // Keeps spatial voices placed at the object (called each frame by the audio system).
    void syncPosition();

    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

private:
    friend void registerAudioComponents();

    struct Shot {
        VoiceId voice = 0;
        float scale = 1;
    };
    VoiceId mainVoice();
    Shot& freeShot();
    void applyGains();
    void applyPitch();
    void releaseVoices();

    std::shared_ptr<AudioClip> mClip;
    float mVolume = 1;
    float mPitch = 1;
    bool mLoop = false;
    bool mPlayOnAwake = true;
    float mSpatialBlend = 0;
    bool mMute = false;

    VoiceId mMain = 0;
    std::array<Shot, kOneShotVoices> mShots{};
};

} // namespace eng
