// SoundManager: the background music. One component that survives scene loads, so the
// music does not break off when the game scene reloads; later copies of it remove
// themselves. It picks a track by the active scene's name, repeats it with a gap of
// three seconds and follows the effects player's bgmVol: music plays only while bgmVol
// is above 0, at volume bgmVol.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

#include <memory>
#include <vector>

namespace eng {
class AudioClip;
class AudioSource;
class GameObject;
} // namespace eng

enum class SoundType { SoundMenu = 0, SoundShop = 1, SoundGame = 2 };

class SoundManager : public eng::Component {
public:
    static SoundManager* Instance;
    static constexpr double REPEAT_GAP = 3.0;

    std::shared_ptr<eng::AudioClip> SoundIntro;
    std::shared_ptr<eng::AudioClip> SoundShop;
    std::vector<std::shared_ptr<eng::AudioClip>> SoundGame;
    SoundType currentSoundType = SoundType::SoundMenu;
    eng::Ref<eng::GameObject> SoundGO;
    eng::Ref<eng::AudioSource> audioSource;
    bool isPause = false;

    void start() override;
    void update() override;
    void onDestroy() override;

    void ChangeSound(SoundType soundType);
    void ChangeSoundGame(int level);
    void PlayBGM();
    void PauseBGM();
    void TogglePlayPause(bool isOn);
    void PlayBGMLoopDelay();
    void RaiseBGMVol();
    void ResetBGMVol();

    // Called by the scene-load watch the instance installs in its world.
    void OnSceneLoaded();

private:
    void ChooseByScene();
    void RepeatAfterTrack();
};
