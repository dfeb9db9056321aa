/*
 * Ties the engine to a world's frame. Sources add themselves when enabled and are held through
 * Ref, which turns null when the source is gone. Each onRender() moves a manual clock, places the
 * spatial sources and then updates the engine, so a start that falls due in this frame begins in
 * it, at its current position.
 */
#include "engine/audio/AudioSystem.h"

#include "engine/audio/AudioSource.h"
#include "engine/audio/SoundLibrary.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Transform.h"

#include <algorithm>

namespace eng {

AudioSystem& AudioSystem::install(World& world) {
    if (auto* s = world.system<AudioSystem>()) return *s;
    return world.addSystem<AudioSystem>();
}

void AudioSystem::add(AudioSource& source) {
    for (auto& r : mSources)
        if (r.get() == &source) return;
    mSources.emplace_back(source);
}

void AudioSystem::remove(AudioSource& source) {
    // Clears out dead references along with the given source.
    std::erase_if(mSources, [&](const Ref<AudioSource>& r) { return !r || r.get() == &source; });
}

void AudioSystem::onRender() {
    AudioEngine& engine = AudioEngine::instance();
    if (engine.manualClock()) engine.advanceClock(world()->time().unscaledDeltaTime);
    // Must come before the loop below, which dereferences each entry unchecked.
    std::erase_if(mSources, [](const Ref<AudioSource>& r) { return !r; });
    for (auto& r : mSources)
        if (r->spatialBlend() > 0) r->syncPosition();
    engine.update();
}

void AudioListener::onEnable() { AudioEngine::instance().setListener(transform().position()); }
void AudioListener::lateUpdate() { AudioEngine::instance().setListener(transform().position()); }

void registerAudioComponents() {
    // Fields are bound straight to the members, so loaded values bypass the setters and their
    // clamping.
    ComponentRegistry::instance()
        .add<AudioSource>("AudioSource")
        .field("clip", &AudioSource::mClip)
        .field("volume", &AudioSource::mVolume)
        .field("pitch", &AudioSource::mPitch)
        .field("loop", &AudioSource::mLoop)
        .field("playOnAwake", &AudioSource::mPlayOnAwake)
        .field("spatialBlend", &AudioSource::mSpatialBlend)
        .field("mute", &AudioSource::mMute);
    ComponentRegistry::instance().add<AudioListener>("AudioListener");
    registerSoundLoader();
}

} // namespace eng
