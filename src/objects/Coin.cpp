/*
 * Turns the coin's model each frame and shuts the coin down when it is collected. mTimer carries
 * both the spin time and the collected state, so update() and Collect() need no separate flag.
 */
#include "objects/Coin.h"

#include "audio/SoundEffectsHelper.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "objects/ObjectPhysics.h"

void Coin::start() {
    mOffset = static_cast<float>(world()->random().range(0, 10) * 10);
}

void Coin::update() {
    if (mTimer < 0) return;
    mTimer += world()->time().deltaTime();
    eng::Transform& spinner = Spinner();
    eng::Vec3 e = spinner.localEulerAngles();
    // The angle comes from total time, not the last angle: 4 seconds with an offset of 50 gives
    // 370, wrapped to 10.
    e.y = eng::math::repeat(mTimer * SPIN_SPEED + mOffset, 360.0f);
    spinner.setLocalEulerAngles(e);
}

eng::Transform& Coin::Spinner() {
    eng::Transform* model = transform().find("Model");
    return model ? *model : transform();
}

void Coin::Collect() {
    // Any negative value stops update() and makes IsCollected() true.
    mTimer = -1;
    ObjectPhysics::SetColliderEnabled(gameObject(), false);
    if (auto* r = Spinner().gameObject().getComponent<eng::MeshRenderer>()) r->setEnabled(false);
    // Its glint and any other dressing go with it.
    for (auto* r : gameObject().getComponentsInChildren<eng::Renderer>()) r->setEnabled(false);
    if (auto* p = gameObject().getComponentInChildren<eng::ParticleSystem>()) p->play();
    if (SoundEffectsHelper::Instance) SoundEffectsHelper::Instance->MakeCollectCoinSound(COLLECT_VOLUME);
}
