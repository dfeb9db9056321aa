/*
 * Plays clips through OpenAL. open() is the way in: it settles the backend order, then opens the
 * device and context that the other calls rely on. mVoices maps a voice handle to its AL source
 * and mBuffers maps a clip id to its uploaded buffer; start() joins the two. The started flag
 * marks a voice that was started and not stopped since, which lets finished() tell a clip that ran
 * out from one that was stopped. Calls with an unknown voice do nothing or return a neutral value.
 */
#include "engine/audio/OpenAlBackend.h"

#include "engine/core/Log.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace eng {
namespace {

ALCdevice* dev(void* p) { return static_cast<ALCdevice*>(p); }
ALCcontext* ctx(void* p) { return static_cast<ALCcontext*>(p); }

// The set includes \r so that lines from a file with Windows line ends compare equal too.
// All-blank text gives an empty view.
std::string_view trimmed(std::string_view s) {
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

#if defined(__linux__) && !defined(__ANDROID__)
// A file that can't be opened counts as making no choice, so the search goes on to the next one.
bool fileChoosesBackends(const std::string& path) {
    std::ifstream in(path);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    return OpenAlBackend::configChoosesBackends(text.str());
}

// The files OpenAL Soft reads its settings from on Unix, the environment's choices included.
std::vector<std::string> configFiles() {
    std::vector<std::string> files{"/etc/openal/alsoft.conf"};
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    std::string_view list = dirs && *dirs ? dirs : "/etc/xdg";
    // Splits at colons and skips empty entries: "/a::/b" gives /a and /b. On the last entry find
    // returns npos, so substr takes the rest and the list becomes empty, which ends the loop.
    while (!list.empty()) {
        const auto colon = list.find(':');
        const auto dir = list.substr(0, colon);
        if (!dir.empty()) files.push_back(std::string(dir) + "/alsoft.conf");
        list = colon == std::string_view::npos ? std::string_view{} : list.substr(colon + 1);
    }
    const char* home = std::getenv("HOME");
    if (home && *home) files.push_back(std::string(home) + "/.alsoftrc");
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        files.push_back(std::string(xdg) + "/alsoft.conf");
    else if (home && *home)
        files.push_back(std::string(home) + "/.config/alsoft.conf");
    if (const char* own = std::getenv("ALSOFT_CONF"); own && *own) files.emplace_back(own);
    return files;
}
#endif

} // namespace

// Reads the text line by line and stops at the first non-empty "drivers" in the general part.
// "drivers = pulse" gives true; "drivers =" or the same key under "[alsa]" does not.
bool OpenAlBackend::configChoosesBackends(std::string_view text) {
    bool general = true; // keys before any section belong to the general one
    while (!text.empty()) {
        const auto end = text.find('\n');
        auto line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // The comment is cut before trimming, so "drivers = # none" ends as "drivers =" and counts
        // as empty.
        line = trimmed(line.substr(0, line.find('#')));
        if (line.empty()) continue;
        if (line[0] == '[') {
            const auto close = line.find(']');
            // The name starts at index 1, so its length is close - 1: in "[general]" the bracket
            // is at 8 and 7 characters are taken. Without a closing bracket the rest of the line
            // is the name.
            general = trimmed(line.substr(1, close == std::string_view::npos ? line.npos : close - 1)) == "general";
            continue;
        }
        const auto eq = line.find('=');
        if (!general || eq == std::string_view::npos || trimmed(line.substr(0, eq)) != "drivers") continue;
        if (!trimmed(line.substr(eq + 1)).empty()) return true;
    }
    return false;
}

// The environment is asked first, then the files. After a successful call the variable is set, so
// a second call returns false.
bool OpenAlBackend::preferDesktopBackends() {
#if defined(__linux__) && !defined(__ANDROID__)
    if (const char* set = std::getenv("ALSOFT_DRIVERS"); set && *set) return false;
    for (const auto& file : configFiles())
        if (fileChoosesBackends(file)) return false;
    // The view goes through a std::string to get a terminated C string; setenv copies it, so the
    // temporary may die here.
    return setenv("ALSOFT_DRIVERS", std::string(kBackendOrder).c_str(), 1) == 0;
#else
    return false;
#endif
}

std::unique_ptr<OpenAlBackend> OpenAlBackend::open(std::string& why) {
    preferDesktopBackends();
    ALCdevice* device = alcOpenDevice(nullptr);
    if (!device) {
        why = "no audio device could be opened";
        return nullptr;
    }
    ALCcontext* context = alcCreateContext(device, nullptr);
    // Failure undoes the steps in reverse: the context, if there is one, goes before the device it
    // was made on.
    if (!context || !alcMakeContextCurrent(context)) {
        if (context) alcDestroyContext(context);
        alcCloseDevice(device);
        why = "no audio context could be created";
        return nullptr;
    }
    return std::unique_ptr<OpenAlBackend>(new OpenAlBackend(device, context));
}

// Needs the context to be current already, since the al calls below act on the current context.
OpenAlBackend::OpenAlBackend(void* device, void* context) : mDevice(device), mContext(context) {
    if (const ALCchar* n = alcGetString(dev(device), ALC_DEVICE_SPECIFIER)) mDeviceName = n;
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    // OpenAL is right-handed and looks down -z; the engine flips z in setPosition.
    const ALfloat orientation[6] = {0, 0, -1, 0, 1, 0};
    alListenerfv(AL_ORIENTATION, orientation);
}

// Sources go before buffers, because AL refuses to delete a buffer that a source still holds. The
// context is released before it is destroyed, and the device closes last.
OpenAlBackend::~OpenAlBackend() {
    for (auto& [v, d] : mVoices) {
        alSourceStop(d.source);
        alDeleteSources(1, &d.source);
    }
    for (auto& [id, b] : mBuffers) alDeleteBuffers(1, &b);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(ctx(mContext));
    alcCloseDevice(dev(mDevice));
}

AudioBackend::Voice OpenAlBackend::createVoice() {
    // Clears any older error, so the check below speaks for alGenSources alone.
    alGetError();
    ALuint source = 0;
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR) {
        Log::warningOnce("audio", "openal-sources", "out of OpenAL sources; extra sounds are dropped");
        return 0;
    }
    // Positions are taken relative to the listener, so the listener itself never has to be moved.
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    // With the clamped inverse model and AL's default rolloff, gain is 2 / distance: full up to 2,
    // half at 4, and no lower than 1/30 from 60 on.
    alSourcef(source, AL_REFERENCE_DISTANCE, 2.0f);
    alSourcef(source, AL_MAX_DISTANCE, 60.0f);
    Voice v = source + 1; // AL names may be 0 in principle; ours never are
    mVoices[v] = VoiceData{source, 0, false};
    return v;
}

void OpenAlBackend::destroyVoice(Voice v) {
    auto it = mVoices.find(v);
    if (it == mVoices.end()) return;
    alSourceStop(it->second.source);
    alDeleteSources(1, &it->second.source);
    mVoices.erase(it);
}

// Uploads a clip once and returns the same buffer for later starts; 0 means the upload failed, and
// nothing is remembered, so the next start tries again.
unsigned OpenAlBackend::bufferFor(const AudioClip& clip) {
    if (auto it = mBuffers.find(clip.id()); it != mBuffers.end()) return it->second;
    alGetError();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    const std::vector<int16_t>& pcm = clip.pcm();
    const auto bytes = static_cast<ALsizei>(pcm.size() * sizeof(int16_t));
    alBufferData(buffer, clip.channels() == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, pcm.data(), bytes,
                 clip.sampleRate());
    // One check covers both making and filling the buffer. If making it failed the name is still
    // 0, which alDeleteBuffers ignores.
    if (alGetError() != AL_NO_ERROR) {
        if (!mWarnedBuffers) Log::warning("audio", "clip \"" + clip.name() + "\" could not be uploaded to OpenAL");
        mWarnedBuffers = true;
        alDeleteBuffers(1, &buffer);
        return 0;
    }
    mBuffers[clip.id()] = buffer;
    // Only after a successful upload: pcm() was read above, and later starts find the buffer in
    // the map.
    clip.releaseSamples();
    return buffer;
}

// An uploaded clip can start even when its own samples have been dropped.
bool OpenAlBackend::canStart(const AudioClip& clip) const { return mBuffers.count(clip.id()) || clip.ready(); }

bool OpenAlBackend::start(Voice v, const AudioClip& clip, double offset) {
    auto it = mVoices.find(v);
    if (it == mVoices.end()) return false;
    VoiceData& d = it->second;
    // AL rejects a new buffer on a playing or paused source, so the voice is stopped and emptied
    // first. If the start then fails, the voice is left without a clip and not started.
    alSourceStop(d.source);
    alSourcei(d.source, AL_BUFFER, 0);
    d.clipId = 0;
    d.started = false;
    if (clip.frames() == 0) return false;
    ALuint buffer = bufferFor(clip);
    if (!buffer) return false;
    alSourcei(d.source, AL_BUFFER, static_cast<ALint>(buffer));
    d.clipId = clip.id();
    d.started = true;
    // Set before playing, so the clip's beginning isn't heard first. Zero and negative offsets
    // play from the start.
    if (offset > 0) alSourcef(d.source, AL_SEC_OFFSET, static_cast<ALfloat>(std::min(offset, clip.length())));
    alSourcePlay(d.source);
    return true;
}

void OpenAlBackend::stop(Voice v) {
    if (auto it = mVoices.find(v); it != mVoices.end()) {
        alSourceStop(it->second.source);
        it->second.started = false;
    }
}

void OpenAlBackend::pause(Voice v) {
    if (auto it = mVoices.find(v); it != mVoices.end()) alSourcePause(it->second.source);
}

// Only a paused source is played, since alSourcePlay on a playing one would restart it from the
// beginning.
void OpenAlBackend::resume(Voice v) {
    auto it = mVoices.find(v);
    if (it == mVoices.end()) return;
    ALint state = 0;
    alGetSourcei(it->second.source, AL_SOURCE_STATE, &state);
    if (state == AL_PAUSED) alSourcePlay(it->second.source);
}

void OpenAlBackend::seek(Voice v, double offset) {
    if (auto it = mVoices.find(v); it != mVoices.end() && it->second.started)
        alSourcef(it->second.source, AL_SEC_OFFSET, static_cast<ALfloat>(std::max(offset, 0.0)));
}

void OpenAlBackend::setGain(Voice v, float gain) {
    if (auto it = mVoices.find(v); it != mVoices.end()) alSourcef(it->second.source, AL_GAIN, gain);
}

void OpenAlBackend::setPitch(Voice v, float pitch) {
    if (auto it = mVoices.find(v); it != mVoices.end()) alSourcef(it->second.source, AL_PITCH, pitch);
}

void OpenAlBackend::setLoop(Voice v, bool loop) {
    if (auto it = mVoices.find(v); it != mVoices.end()) alSourcei(it->second.source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
}

// A sound at (1, 2, 3) goes to AL as (1, 2, -3).
void OpenAlBackend::setPosition(Voice v, const Vec3& r) {
    if (auto it = mVoices.find(v); it != mVoices.end()) alSource3f(it->second.source, AL_POSITION, r.x, r.y, -r.z);
}

// A paused source is not finished, and a voice ended by stop() isn't either, because that clears
// started.
bool OpenAlBackend::finished(Voice v) {
    auto it = mVoices.find(v);
    if (it == mVoices.end() || !it->second.started) return false;
    ALint state = 0;
    alGetSourcei(it->second.source, AL_SOURCE_STATE, &state);
    return state == AL_STOPPED;
}

double OpenAlBackend::position(Voice v) {
    auto it = mVoices.find(v);
    if (it == mVoices.end() || !it->second.started) return 0;
    ALfloat seconds = 0;
    alGetSourcef(it->second.source, AL_SEC_OFFSET, &seconds);
    return seconds;
}

// Frees the clip's buffer but keeps its voices, which can be started again with another clip.
void OpenAlBackend::forgetClip(uint64_t clipId) {
    auto it = mBuffers.find(clipId);
    if (it == mBuffers.end()) return;
    for (auto& [v, d] : mVoices) {
        // Stopped voices match too: stop() leaves the buffer attached and clipId set, and one
        // attached source is enough to block the deletion below.
        if (d.clipId != clipId) continue;
        alSourceStop(d.source);
        alSourcei(d.source, AL_BUFFER, 0);
        d.clipId = 0;
        d.started = false;
    }
    alDeleteBuffers(1, &it->second);
    mBuffers.erase(it);
}

} // namespace eng
