// Spring: the launch itself is applied by the vehicle; the spring plays its expand
// animation when that happens.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Ref.h"

namespace eng {
class Animator;
}

class Spring : public eng::Component {
public:
    eng::Ref<eng::Animator> mAnimator;

    void StartAnimation();

    void start() override;
};
