// AudioClip: a sound as 16-bit PCM, mono or stereo, made from a WAV file or from
// generated samples. Immutable once made; shared by every source that plays it.
// Backends upload it lazily and forget it when the clip goes away.
//
// A clip may be made with its length only and a function that makes its samples: they
// are made on first need (pcm()), or ahead on the clips' worker thread (prepare()), and
// dropped again once a backend holds its own copy (releaseSamples()). So a silent run
// never makes them and a played one keeps them once, in the device's buffer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace eng {

class AudioClip {
public:
    // Samples interleaved by channel (1 or 2); sampleRate in Hz.
    AudioClip(std::string name, std::vector<int16_t> pcm, int channels, int sampleRate);
    // Samples made by `make` when needed; it must return `frames` frames, the same each
    // time, and may run on another thread.
    using Maker = std::function<std::vector<int16_t>()>;
    AudioClip(std::string name, size_t frames, int channels, int sampleRate, Maker make);
    ~AudioClip();
    AudioClip(const AudioClip&) = delete;
    AudioClip& operator=(const AudioClip&) = delete;

    // Mono floats in [-1, 1] as 16 bits; values outside are clipped.
    static std::vector<int16_t> toPcm16(std::span<const float> mono);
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
    size_t frames() const { return mFrames; }
    double length() const { return static_cast<double>(frames()) / mSampleRate; } // seconds
    // The samples, made here (or waited for) when they are not held. The reference holds
    // until releaseSamples().
    const std::vector<int16_t>& pcm() const;
    // True when pcm() returns without making anything.
    bool ready() const;
    // Starts making the samples on the worker thread unless they are held or on their way;
    // `first` puts them ahead of clips already waiting (a voice waits for them). Without
    // threads it makes them at once.
    void prepare(bool first = false) const;
    // Drops the samples if they can be made again; a backend that has copied them calls it.
    void releaseSamples() const;
    // Unique for the process; backends key their uploads on it.
    uint64_t id() const { return mId; }

    struct Samples; // shared with the worker thread

private:
    std::string mName;
    std::shared_ptr<Samples> mSamples;
    size_t mFrames;
    int mChannels;
    int mSampleRate;
    uint64_t mId;
};

} // namespace eng
