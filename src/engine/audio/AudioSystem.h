// AudioSystem: the audio module's part of the frame. After late update it moves a
// manual audio clock on by the unscaled frame time, keeps spatial sources placed, and
// lets the engine start due voices and retire finished ones. Installed by the first
// AudioSource enabled in a world, or explicitly.
#pragma once

#include "engine/core/Ref.h"
#include "engine/core/World.h"

#include <vector>

namespace eng {

class AudioSource;

class AudioSystem : public World::System {
public:
    // The world's audio system, added if absent.
    static AudioSystem& install(World& world);

    void add(AudioSource& source);
    void remove(AudioSource& source);
    void onRender() override;

private:
    std::vector<Ref<AudioSource>> mSources;
};

// Keeps the engine's listener at this object (put it on the main camera).
class AudioListener : public Component {
public:
    void onEnable() override;
    void lateUpdate() override;
};

// Registers AudioSource and AudioListener with their fields, and the AudioClip loader.
void registerAudioComponents();

} // namespace eng
