// Private: the backend on OpenAL Soft. Each voice is one AL source; each clip is
// uploaded into one AL buffer on its first start and deleted when the clip goes away.
// OpenAL copies the samples, so a clip that can make them again drops its own.
// Only this file pair sees OpenAL.
#pragma once

#include "engine/audio/AudioBackend.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace eng {

class OpenAlBackend final : public AudioBackend {
public:
    // Empty, with `why` set, when no device or context can be opened.
    static std::unique_ptr<OpenAlBackend> open(std::string& why);
    ~OpenAlBackend() override;

    std::string_view name() const override { return "openal"; }
    Voice createVoice() override;
    void destroyVoice(Voice v) override;
    bool canStart(const AudioClip& clip) const override;
    bool start(Voice v, const AudioClip& clip, double offset) override;
    void stop(Voice v) override;
    void pause(Voice v) override;
    void resume(Voice v) override;
    void seek(Voice v, double offset) override;
    void setGain(Voice v, float gain) override;
    void setPitch(Voice v, float pitch) override;
    void setLoop(Voice v, bool loop) override;
    void setPosition(Voice v, const Vec3& relative) override;
    bool finished(Voice v) override;
    double position(Voice v) override;
    void forgetClip(uint64_t clipId) override;

    const std::string& deviceName() const { return mDeviceName; }

    // The order OpenAL Soft is asked to try its backends in when the player chose none:
    // the desktop sound servers and ALSA first, then the rest in the library's own order.
    // Probing JACK first maps its library and libdb even where no JACK server runs.
    static constexpr std::string_view kBackendOrder = "pipewire,pulse,alsa,";
    // Whether the text of an OpenAL Soft config file chooses the backends itself
    // (a non-empty "drivers" in its general part).
    static bool configChoosesBackends(std::string_view text);
    // Sets ALSOFT_DRIVERS to kBackendOrder unless the environment or a config file the
    // library reads already chooses; true when it set it. Before the first device opens.
    static bool preferDesktopBackends();

private:
    OpenAlBackend(void* device, void* context);
    unsigned bufferFor(const AudioClip& clip);

    struct VoiceData {
        unsigned source = 0;
        uint64_t clipId = 0;
        bool started = false;
    };
    void* mDevice;
    void* mContext;
    std::string mDeviceName;
    std::unordered_map<Voice, VoiceData> mVoices;
    std::unordered_map<uint64_t, unsigned> mBuffers; // clip id -> AL buffer
    bool mWarnedBuffers = false;
};

} // namespace eng
