// SoundToggle: binds a toggle of the interface to one of the master switches of the
// effects player ("bgm" for music, "sfx" for effects). When the scene starts it shows
// the switch's current state without calling it; a press calls ToggleBgm or ToggleSfx.
#pragma once

#include "engine/core/Component.h"

#include <string>

class SoundToggle : public eng::Component {
public:
    std::string kind = "bgm";

    void start() override;

private:
    void Apply(bool isOn);
};
