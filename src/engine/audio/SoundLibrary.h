// SoundLibrary: the game's sounds by name. "Sounds/coin" reads assets/Sounds/coin.wav
// (or assets/sounds/coin.wav) when such a file exists, and otherwise synthesises the
// sound of that name; "Music/game1" likewise for the music loops. The clip loader for
// Resources::load<AudioClip> is registered by registerSoundLoader().
#pragma once

#include "engine/audio/AudioClip.h"

#include <memory>
#include <string>
#include <vector>

namespace eng {

class SoundLibrary {
public:
    // Every name that synthesise() knows, "coin" ... "music/game3".
    static std::vector<std::string> names();
    // Sounds made to loop without a seam ("engine", "wind", "timer").
    static bool isLoop(const std::string& name);
    // The music ("music/..."), mastered to sit under the effects.
    static bool isMusic(const std::string& name);
    // A fresh clip for a known name, else empty. Same samples on every call.
    static std::shared_ptr<AudioClip> synthesise(const std::string& name);
    // Loader behind Resources::load<AudioClip>: file first, then synthesiser; empty
    // with one log line when neither has the path. A synthesised clip knows its length
    // at once and makes its samples only when they are needed (see AudioClip).
    static std::shared_ptr<AudioClip> load(const std::string& path);
};

void registerSoundLoader();

} // namespace eng
