/*
 * Holds a sound clip as 16-bit samples that are either given up front or produced on demand by a
 * maker function. Clips come from float samples, from parsed WAV bytes or from a maker with a
 * promised length, and can be written back as WAV. Samples made on demand can be prepared ahead on
 * one worker thread, made at once by whichever thread calls pcm(), and released to be made again
 * later. Clip and worker share one Samples block, whose mutex and state decide who does the
 * making.
 */
#include "engine/audio/AudioClip.h"

#include "engine/audio/AudioEngine.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace eng {
namespace {

// Atomic, so clips built on different threads still get distinct ids; the first is 1.
std::atomic<uint64_t> gNextClipId{1};

// The top byte is widened to unsigned before its shift, as 0x80 or more shifted by 24 does not fit
// a signed int.
uint32_t le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void putTag(std::vector<uint8_t>& out, const char* tag) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(tag[i]));
}

// Clamping first keeps the result within -32767 to 32767, so loud input flattens instead of
// wrapping; 0.5 becomes 16384.
int16_t toPcm16Sample(float v) {
    v = std::clamp(v, -1.0f, 1.0f);
    return static_cast<int16_t>(std::lround(v * 32767.0f));
}

// One sample of the data chunk as 16 bits.
int16_t decodeSample(const uint8_t* p, int bits, bool isFloat) {
    if (isFloat) {
        float f;
        std::memcpy(&f, p, 4);
        return std::isfinite(f) ? toPcm16Sample(f) : 0;
    }
    // Eight-bit WAV samples are unsigned around 128, so byte 0 gives -32768 and 255 gives 32512.
    // The wider sizes keep just their top two bytes.
    switch (bits) {
    case 8: return static_cast<int16_t>((p[0] - 128) * 256);
    case 16: return static_cast<int16_t>(le16(p));
    case 24: return static_cast<int16_t>(le16(p + 1));
    default: return static_cast<int16_t>(le16(p + 2)); // 32-bit
    }
}

bool fail(std::string* error, const char* why) {
    if (error) *error = why;
    return false;
}

std::shared_ptr<AudioClip> reject(std::string* error, const char* why) {
    fail(error, why);
    return nullptr;
}

struct WavFormat {
    int format = 0;
    int channels = 0;
    int rate = 0;
    int bits = 0;
};

// The caller guarantees `size` readable bytes at `p`. The accepted bit sizes are all whole bytes,
// which the sample count in fromWav divides by.
bool readFormat(const uint8_t* p, uint32_t size, WavFormat& f, std::string* error) {
    if (size < 16) return fail(error, "fmt chunk too short");
    f.format = le16(p);
    f.channels = le16(p + 2);
    f.rate = static_cast<int>(le32(p + 4));
    f.bits = le16(p + 14);
    if (f.format == 0xFFFE) { // extensible: the real tag opens the sub-format GUID
        if (size < 26) return fail(error, "extensible fmt chunk too short");
        f.format = le16(p + 24);
    }
    if (f.format != 1 && f.format != 3) return fail(error, "not PCM or float samples");
    if (f.channels < 1 || f.channels > 2) return fail(error, "only mono or stereo is supported");
    if (f.rate < 1000 || f.rate > 384000) return fail(error, "implausible sample rate");
    bool okBits = f.format == 3 ? f.bits == 32 : (f.bits == 8 || f.bits == 16 || f.bits == 24 || f.bits == 32);
    if (!okBits) return fail(error, "unsupported sample size");
    return true;
}

} // namespace

// The mutex guards `state` and `pcm`; `make` and `values` stay as the constructor set them. State
// runs from Absent through Queued and Making to Held, pcm() may skip Queued, and releaseSamples()
// returns it to Absent.
struct AudioClip::Samples {
    enum class State { Absent, Queued, Making, Held };
    std::mutex mutex;
    std::condition_variable changed;
    State state = State::Held;
    std::vector<int16_t> pcm;
    Maker make; // empty: pcm is the only copy
    size_t values = 0;
};

namespace {

using Samples = AudioClip::Samples;

// Entered with the lock held and the samples absent or queued; left with it held and
// them held.
void makeSamples(Samples& s, std::unique_lock<std::mutex>& lock) {
    // Making claims the job before the lock is dropped, so a slow maker runs unlocked while
    // prepare() returns at once and pcm() waits on `changed` rather than making a second copy.
    s.state = Samples::State::Making;
    lock.unlock();
    std::vector<int16_t> pcm = s.make();
    pcm.resize(s.values); // the length was promised before they were made
    lock.lock();
    s.pcm = std::move(pcm);
    s.state = Samples::State::Held;
    s.changed.notify_all();
}

// One thread makes every prepared clip in turn: a scene wants one track and a few
// effects, and one thread keeps to one malloc arena.
class ClipWorker {
public:
    // Null when this build or process has no thread to give.
    static ClipWorker* get() {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
        return nullptr;
#else
        // Built once, on the first call. A failed thread start is remembered as null too, so later
        // calls do not try again and prepare() makes samples on the calling thread.
        static const std::unique_ptr<ClipWorker> worker = [] {
            auto w = std::make_unique<ClipWorker>();
            try {
                w->mThread = std::thread([p = w.get()] { p->run(); });
            } catch (const std::system_error&) {
                return std::unique_ptr<ClipWorker>();
            }
            return w;
        }();
        return worker.get();
#endif
    }

    // Setting the flag under the mutex keeps the worker from missing the wake-up. A clip being
    // made is finished before the join returns; those still queued are dropped.
    ~ClipWorker() {
        {
            std::lock_guard lock(mMutex);
            mStop = true;
        }
        mWake.notify_one();
        if (mThread.joinable()) mThread.join();
    }

    void queue(std::weak_ptr<Samples> s, bool first) {
        {
            std::lock_guard lock(mMutex);
            if (first) mQueue.push_front(std::move(s));
            else mQueue.push_back(std::move(s));
        }
        mWake.notify_one();
    }

private:
    void run() {
        for (;;) {
            std::weak_ptr<Samples> next;
            {
                std::unique_lock lock(mMutex);
                mWake.wait(lock, [&] { return mStop || !mQueue.empty(); });
                if (mStop) return;
                next = std::move(mQueue.front());
                mQueue.pop_front();
            }
            // Locking the weak pointer keeps the samples alive while they are made, even if the
            // clip is destroyed meanwhile.
            if (auto s = next.lock()) { // a clip gone meanwhile needs nothing
                std::unique_lock lock(s->mutex);
                // pcm() may have made the samples on another thread since they were queued, so the
                // state is checked again.
                if (s->state == Samples::State::Queued) makeSamples(*s, lock);
            }
        }
    }

    std::mutex mMutex;
    std::condition_variable mWake;
    std::deque<std::weak_ptr<Samples>> mQueue;
    bool mStop = false;
    std::thread mThread;
};

} // namespace

AudioClip::AudioClip(std::string name, std::vector<int16_t> pcm, int channels, int sampleRate)
    : mName(std::move(name)), mSamples(std::make_shared<Samples>()), mChannels(std::clamp(channels, 1, 2)),
      mSampleRate(std::max(sampleRate, 1)), mId(gNextClipId++) {
    // Drops a trailing partial frame: five stereo values become four, which is two frames.
    pcm.resize(pcm.size() - pcm.size() % static_cast<size_t>(mChannels));
    mFrames = pcm.size() / static_cast<size_t>(mChannels);
    mSamples->values = pcm.size();
    mSamples->pcm = std::move(pcm);
}

AudioClip::AudioClip(std::string name, size_t frames, int channels, int sampleRate, Maker make)
    : mName(std::move(name)), mSamples(std::make_shared<Samples>()), mFrames(frames),
      mChannels(std::clamp(channels, 1, 2)), mSampleRate(std::max(sampleRate, 1)), mId(gNextClipId++) {
    mSamples->values = frames * static_cast<size_t>(mChannels);
    mSamples->make = std::move(make);
    mSamples->state = mSamples->make ? Samples::State::Absent : Samples::State::Held;
    // Without a maker the clip is silence of the promised length.
    if (!mSamples->make) mSamples->pcm.assign(mSamples->values, 0);
}

const std::vector<int16_t>& AudioClip::pcm() const {
    Samples& s = *mSamples;
    std::unique_lock lock(s.mutex);
    // Waits out another thread's making. Samples merely queued are made here at once, and the
    // worker later finds them Held and passes on.
    s.changed.wait(lock, [&] { return s.state != Samples::State::Making; });
    if (s.state != Samples::State::Held) makeSamples(s, lock);
    return s.pcm;
}

bool AudioClip::ready() const {
    std::lock_guard lock(mSamples->mutex);
    return mSamples->state == Samples::State::Held;
}

// Does nothing unless the samples are Absent, so repeated calls queue a clip once. With `first` it
// goes ahead of the clips already waiting.
void AudioClip::prepare(bool first) const {
    Samples& s = *mSamples;
    {
        std::lock_guard lock(s.mutex);
        if (s.state != Samples::State::Absent) return;
        // Set before the clip reaches the worker, which ignores entries in any other state.
        s.state = Samples::State::Queued;
    }
    if (ClipWorker* worker = ClipWorker::get()) {
        worker->queue(mSamples, first);
        return;
    }
    std::unique_lock lock(s.mutex);
    // The lock was free for a moment, so pcm() on another thread may already have taken the job.
    if (s.state == Samples::State::Queued) makeSamples(s, lock);
}

// Clips without a maker keep their samples, as nothing could bring them back. References from
// pcm() must no longer be in use here.
void AudioClip::releaseSamples() const {
    Samples& s = *mSamples;
    std::lock_guard lock(s.mutex);
    if (!s.make || s.state != Samples::State::Held) return;
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    std::vector<int16_t>().swap(s.pcm);
    s.state = Samples::State::Absent;
}

AudioClip::~AudioClip() {
    if (AudioEngine* e = AudioEngine::existing()) e->forgetClip(mId);
}

std::vector<int16_t> AudioClip::toPcm16(std::span<const float> mono) {
    std::vector<int16_t> pcm(mono.size());
    std::transform(mono.begin(), mono.end(), pcm.begin(), toPcm16Sample);
    return pcm;
}

std::shared_ptr<AudioClip> AudioClip::fromSamples(std::string name, std::span<const float> mono, int sampleRate) {
    return std::make_shared<AudioClip>(std::move(name), toPcm16(mono), 1, sampleRate);
}

// Walks the RIFF chunks, skipping unknown ones, until the data chunk, which must come after fmt.
// On failure returns null with the reason in `error`; on success clears it.
std::shared_ptr<AudioClip> AudioClip::fromWav(std::string name, std::span<const uint8_t> bytes, std::string* error) {
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return reject(error, "not a RIFF WAVE file");
    WavFormat fmt;
    bool haveFormat = false;
    const uint8_t* data = nullptr;
    size_t dataSize = 0;
    size_t pos = 12;
    while (pos + 8 <= bytes.size()) {
        const uint8_t* chunk = bytes.data() + pos;
        uint32_t size = le32(chunk + 4);
        size_t avail = bytes.size() - pos - 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (size > avail) return reject(error, "fmt chunk runs past the end");
            if (!readFormat(chunk + 8, size, fmt, error)) return nullptr;
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            data = chunk + 8;
            dataSize = std::min<size_t>(size, avail); // streamed files leave the size unset
            break;
        }
        // Chunks are padded to even length: a size of 5 advances by 8 + 5 + 1 = 14 bytes.
        pos += 8 + static_cast<size_t>(size) + (size & 1);
    }
    if (!haveFormat) return reject(error, "no fmt chunk before the data");
    if (!data) return reject(error, "no data chunk");
    const size_t sampleBytes = static_cast<size_t>(fmt.bits / 8);
    // Integer division drops an incomplete last sample: 10 bytes of 24-bit data give 3. The
    // constructor then trims an incomplete frame.
    const size_t count = dataSize / sampleBytes;
    std::vector<int16_t> pcm(count);
    for (size_t i = 0; i < count; ++i) pcm[i] = decodeSample(data + i * sampleBytes, fmt.bits, fmt.format == 3);
    if (error) error->clear();
    return std::make_shared<AudioClip>(std::move(name), std::move(pcm), fmt.channels, fmt.rate);
}

// Calls pcm(), so it may block while the samples are made. The output is 16-bit PCM whatever the
// source format was.
std::vector<uint8_t> AudioClip::toWav() const {
    const std::vector<int16_t>& samples = pcm();
    const auto dataBytes = static_cast<uint32_t>(samples.size() * 2);
    std::vector<uint8_t> out;
    out.reserve(44 + dataBytes);
    putTag(out, "RIFF");
    // The RIFF size leaves out its own first eight bytes of the 44-byte header: 100 mono samples
    // take 200 data bytes, so 236 is written.
    put32(out, 36 + dataBytes);
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    put32(out, 16);
    put16(out, 1);
    put16(out, static_cast<uint16_t>(mChannels));
    put32(out, static_cast<uint32_t>(mSampleRate));
    put32(out, static_cast<uint32_t>(mSampleRate * mChannels * 2));
    put16(out, static_cast<uint16_t>(mChannels * 2));
    put16(out, 16);
    putTag(out, "data");
    put32(out, dataBytes);
    for (int16_t s : samples) put16(out, static_cast<uint16_t>(s));
    return out;
}

} // namespace eng
