/*
 * Works out play heads by arithmetic instead of playing. A head stores a position and the clock
 * time it was true; while playing, the current position is that anchor plus elapsed time times
 * pitch. Calls that change how the head moves set a new anchor first, so nothing has to be updated
 * per frame.
 */
#include "engine/audio/SilentBackend.h"

#include <algorithm>
#include <cmath>

namespace eng {

SilentBackend::Head* SilentBackend::find(Voice v) {
    auto it = mVoices.find(v);
    return it == mVoices.end() ? nullptr : &it->second;
}

AudioBackend::Voice SilentBackend::createVoice() {
    Voice v = mNext++;
    mVoices[v] = Head{};
    return v;
}

double SilentBackend::rawPosition(const Head& h) const {
    if (h.state != State::Playing) return h.anchorPos;
    return h.anchorPos + (mClock.now() - h.anchorTime) * h.pitch;
}

// With length 2 and a raw position of 5, a looping head is at 1 and a plain one stays at 2.
double SilentBackend::wrapped(const Head& h) const {
    double p = rawPosition(h);
    if (h.length <= 0) return 0;
    if (h.loop) return std::fmod(p, h.length);
    return std::min(p, h.length);
}

// Keeps time already played at its old pitch: 1 s at pitch 1, then 0.5 s at pitch 2, gives 2, not
// 3.
void SilentBackend::rebase(Head& h) {
    h.anchorPos = wrapped(h);
    h.anchorTime = mClock.now();
}

bool SilentBackend::start(Voice v, const AudioClip& clip, double offset) {
    Head* h = find(v);
    if (!h || clip.frames() == 0) return false;
    // Loop and pitch belong to the voice and survive a new start.
    bool loop = h->loop;
    float pitch = h->pitch;
    *h = Head{State::Playing, clip.length(), mClock.now(), std::max(offset, 0.0), pitch, loop};
    return true;
}

void SilentBackend::stop(Voice v) {
    if (Head* h = find(v)) {
        h->state = State::Stopped;
        h->anchorPos = 0;
    }
}

void SilentBackend::pause(Voice v) {
    Head* h = find(v);
    if (!h || h->state != State::Playing) return;
    rebase(*h);
    h->state = State::Paused;
}

void SilentBackend::resume(Voice v) {
    Head* h = find(v);
    if (!h || h->state != State::Paused) return;
    h->anchorTime = mClock.now();
    h->state = State::Playing;
}

void SilentBackend::seek(Voice v, double offset) {
    Head* h = find(v);
    if (!h || h->state == State::Stopped) return;
    h->anchorPos = std::clamp(offset, 0.0, h->length);
    h->anchorTime = mClock.now();
}

void SilentBackend::setPitch(Voice v, float pitch) {
    if (Head* h = find(v)) {
        rebase(*h);
        h->pitch = pitch;
    }
}

void SilentBackend::setLoop(Voice v, bool loop) {
    if (Head* h = find(v)) {
        rebase(*h);
        h->loop = loop;
    }
}

// Uses the raw position, as the wrapped one of a loop never reaches the length.
bool SilentBackend::finished(Voice v) {
    Head* h = find(v);
    return h && h->state == State::Playing && !h->loop && rawPosition(*h) >= h->length;
}

double SilentBackend::position(Voice v) {
    Head* h = find(v);
    if (!h || h->state == State::Stopped || finished(v)) return 0;
    return wrapped(*h);
}

} // namespace eng
