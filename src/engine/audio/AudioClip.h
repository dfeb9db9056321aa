// AudioClip: a sound held in memory as 16-bit PCM, mono or stereo, made from a WAV
// file or from generated samples. Immutable once made; shared by every source that
// plays it. Backends upload it lazily and forget it when the clip goes away.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace eng {

class AudioClip {
public:
    // Samples interleaved by channel (1 or 2); sampleRate in Hz.
    AudioClip(std::string name, std::vector<int16_t> pcm, int channels, int sampleRate);
    ~AudioClip();
    AudioClip(const AudioClip&) = delete;
    AudioClip& operator=(const AudioClip&) = delete;

    // Mono floats in [-1, 1]; values outside are clipped.
    static std::shared_ptr<AudioClip> fromSamples(std::string name, std::span<const float> mono, int sampleRate);
    // RIFF WAVE: PCM 8/16/24/32-bit or 32-bit float, 1 or 2 channels. Empty with `error`
    // set when the bytes are not such a file.
    static std::shared_ptr<AudioClip> fromWav(std::string name, std::span<const uint8_t> bytes, std::string* error = nullptr);
    // 16-bit PCM WAV bytes of this clip.
    std::vector<uint8_t> toWav() const;

    const std::string& name() const { return mName; }
    int channels() const { return mChannels; }
    int sampleRate() const { return mSampleRate; }
    size_t frames() const { return mPcm.size() / static_cast<size_t>(mChannels); }
    double length() const { return static_cast<double>(frames()) / mSampleRate; } // seconds
    const std::vector<int16_t>& pcm() const { return mPcm; }
    // Unique for the process; backends key their uploads on it.
    uint64_t id() const { return mId; }

private:
    std::string mName;
    std::vector<int16_t> mPcm;
    int mChannels;
    int mSampleRate;
    uint64_t mId;
};

} // namespace eng
