/*
 * Sends all music through one source: start() and each later scene load choose a track by scene
 * name, ChangeSound() sets the clip and starts or pauses it, and update() schedules the repeat
 * once the source has fallen silent. isPause is the shared switch: PauseBGM() sets it, PlayBGM()
 * clears it, and update() schedules nothing while it is set. PlayBGMLoopDelay() repeats by a
 * second route, a chain of delayed calls.
 */
#include "audio/SoundManager.h"

#include "audio/SoundEffectsHelper.h"

#include "engine/audio/AudioEngine.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/core/World.h"
#include "engine/tween/Tween.h"

#include <algorithm>

SoundManager* SoundManager::Instance = nullptr;

namespace {

constexpr const char* REPEAT_ID = "SoundManager.repeat";
constexpr float RAISED_VOLUME = 0.5f;

// Zero while there is no effects player, which ChangeSound() and update() treat as music switched
// off.
float MusicVolume() { return SoundEffectsHelper::Instance ? SoundEffectsHelper::Instance->bgmVol : 0.0f; }

// Tells the surviving music player each time a scene has loaded.
class SceneLoadWatch : public eng::World::System {
public:
    void onSceneLoaded() override {
        if (SoundManager::Instance) SoundManager::Instance->OnSceneLoaded();
    }
};

} // namespace

void SoundManager::start() {
    // A later copy leaves before it touches Instance or a source, so the running track is not
    // disturbed.
    if (Instance && Instance != this) {
        world()->destroy(gameObject());
        return;
    }
    Instance = this;
    world()->dontDestroyOnLoad(gameObject());
    // Looked up first: a second watch would choose the track twice for each load.
    if (!world()->system<SceneLoadWatch>()) world()->addSystem<SceneLoadWatch>();
    if (auto* source = gameObject().getComponent<eng::AudioSource>()) audioSource = source;
    ChooseByScene();
}

void SoundManager::onDestroy() {
    // A copy that removes itself must not clear the pointer to the surviving player.
    if (Instance == this) Instance = nullptr;
}

void SoundManager::OnSceneLoaded() { ChooseByScene(); }

void SoundManager::ChooseByScene() {
    const std::string& scene = world()->sceneName();
    if (scene == "Menu") ChangeSound(SoundType::SoundMenu);
    else if (scene == "Shop") ChangeSound(SoundType::SoundShop);
    else ChangeSound(SoundType::SoundGame);
}

void SoundManager::ChangeSound(SoundType soundType) {
    currentSoundType = soundType;
    if (!audioSource) return;
    switch (soundType) {
    case SoundType::SoundGame:
        // With an empty list the source keeps the clip it has.
        if (!SoundGame.empty())
            audioSource->setClip(SoundGame[static_cast<size_t>(world()->random().range(0, static_cast<int>(SoundGame.size())))]);
        break;
    case SoundType::SoundShop: audioSource->setClip(SoundShop); break;
    case SoundType::SoundMenu: audioSource->setClip(SoundIntro); break;
    }
    if (MusicVolume() > 0) PlayBGM();
    else PauseBGM();
}

void SoundManager::ChangeSoundGame(int level) {
    currentSoundType = SoundType::SoundGame;
    if (!audioSource || SoundGame.empty() || level < 0) return;
    // Levels past the end share the last track: with 3 tracks, level 7 takes index 2.
    audioSource->setClip(SoundGame[std::min(static_cast<size_t>(level), SoundGame.size() - 1)]);
    audioSource->play();
}

// A paused track goes on where it stopped; a stopped one starts from its beginning.
void SoundManager::PlayBGM() {
    isPause = false;
    if (!audioSource) return;
    audioSource->setVolume(MusicVolume());
    if (audioSource->isPaused()) audioSource->resume();
    else if (!audioSource->isPlaying()) audioSource->play();
}

void SoundManager::PauseBGM() {
    if (audioSource) audioSource->pause();
    isPause = true;
}

void SoundManager::TogglePlayPause(bool isOn) {
    if (isOn) PlayBGM();
    else PauseBGM();
}

void SoundManager::update() {
    if (Instance != this || isPause || MusicVolume() <= 0 || !audioSource || !audioSource->clip()) return;
    // A scheduled start counts as playing, so a finished track is scheduled once.
    if (audioSource->isPlaying() || audioSource->isPaused()) return;
    // The gap runs on the audio engine's clock, counted from the frame that finds the track
    // finished.
    if (eng::AudioEngine* engine = eng::AudioEngine::existing())
        audioSource->playScheduled(engine->clock() + REPEAT_GAP);
}

void SoundManager::PlayBGMLoopDelay() {
    if (!audioSource) return;
    audioSource->setVolume(MusicVolume());
    // Drops a repeat still pending, or two chains would run side by side.
    eng::Tween::kill(*world(), REPEAT_ID);
    if (audioSource->isPaused()) audioSource->resume();
    else if (!audioSource->isPlaying()) audioSource->play();
    const auto& clip = audioSource->clip();
    // Time left in the track: a 60 s clip at 45 s waits 15 s, then RepeatAfterTrack() adds the
    // gap.
    const float rest = clip ? static_cast<float>(std::max(clip->length() - audioSource->time(), 0.0)) : 0.0f;
    eng::Tween::delayedCall(*this, rest, [self = refAs<SoundManager>()] {
        if (self) self->RepeatAfterTrack();
    }, {.id = REPEAT_ID, .scaled = true});
}

void SoundManager::RepeatAfterTrack() {
    eng::Tween::delayedCall(*this, static_cast<float>(REPEAT_GAP), [self = refAs<SoundManager>()] {
        if (self) self->PlayBGMLoopDelay();
    }, {.id = REPEAT_ID});
}

void SoundManager::RaiseBGMVol() {
    // bgmVol stays as it is, so ResetBGMVol() can return to it: 0.5 is raised to 1.0 and back.
    if (audioSource) audioSource->setVolume(MusicVolume() + RAISED_VOLUME);
}

void SoundManager::ResetBGMVol() {
    if (audioSource) audioSource->setVolume(MusicVolume());
}
