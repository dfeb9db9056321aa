/*
 * Pulses a glow by writing a sine wave to the "_Multiplier" of the material that start finds on
 * the "Light" child; Activate and Deactivate switch its pace and restart the phase.
 */
#include "objects/Portal.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/render/Renderer.h"

#include <cmath>
#include <numbers>

void Portal::start() {
    if (eng::Transform* light = transform().find("Light"))
        if (auto* r = light->gameObject().getComponent<eng::Renderer>()) mMaterial = r->material();
}

void Portal::update() {
    const float period = mActivated ? 1.0f : 2.0f;
    const float centre = mActivated ? 0.9f : 0.7f;
    mTimer += world()->time().deltaTime();
    while (mTimer > period) mTimer -= period;
    // Idle swings between 0.6 and 0.8, activated between 0.8 and 1.0.
    if (mMaterial)
        mMaterial->setFloat("_Multiplier", centre + std::sin(2 * std::numbers::pi_v<float> * mTimer / period) * 0.1f);
}

void Portal::Activate() {
    mActivated = true;
    mTimer = 0;
}

void Portal::Deactivate() {
    mActivated = false;
    mTimer = 0;
}
