// Animator: plays the states of an AnimatorController on its object's transforms,
// one state per layer, in scaled time times `speed`. A state that does not loop holds
// its last pose. With `enabled` false it stands still where it is.
// Depends on AnimatorController and core.
#pragma once

#include "engine/core/Component.h"
#include "engine/render/AnimatorController.h"

#include <memory>
#include <string>
#include <vector>

namespace eng {

class Animator : public Component {
public:
    std::shared_ptr<AnimatorController> controller;
    float speed = 1;

    // Starts `state` on `layer` from the normalised time given. Unknown states log once.
    void play(const std::string& state, int layer = 0, float normalizedTime = 0);
    void setSpeed(float s) { speed = s; }
    // "" when the layer plays nothing.
    std::string currentState(int layer = 0) const;
    // Time in the state divided by its length (grows past 1 for a finished state).
    float normalizedTime(int layer = 0) const;

    // Advances by dt seconds and applies the poses.
    void advance(float dt);

    void start() override;
    void update() override;

private:
    struct Layer {
        const AnimationState* state = nullptr;
        float time = 0;
    };
    void apply(const Layer& layer);
    std::vector<Layer> mLayers;
};

} // namespace eng
