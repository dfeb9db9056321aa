/*
 * Runs a bomb from fuse to blast. StartExplodeCountdown() sets mCountdown, update() runs it down,
 * and Explode() shows the blast, lights the neighbours and disables the component.
 */
#include "objects/Bomb.h"

#include "audio/SoundEffectsHelper.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/render/CameraShake.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/MeshRenderer.h"
#include "objects/ObjectPhysics.h"

void Bomb::update() {
    if (mCountdown <= 0) return;
    mCountdown -= world()->time().deltaTime();
    if (mCountdown <= 0) Explode();
}

void Bomb::StartExplodeCountdown(float duration) {
    // A fuse already burning is not restarted, so repeated touches can't delay the blast.
    if (mCountdown != 0) return;
    if (duration > 0) mCountdown = duration;
    else Explode();
}

void Bomb::Explode() {
    for (auto* p : gameObject().getComponentsInChildren<eng::ParticleSystem>()) p->play();
    ObjectPhysics::SetColliderEnabled(gameObject(), false);
    // The fuse and shine are models of their own; the blast's particles keep drawing.
    for (auto* r : gameObject().getComponentsInChildren<eng::MeshRenderer>()) r->setEnabled(false);
    // Neighbours get a short fuse instead of a direct Explode() call, so a row goes off step by
    // step without recursion.
    for (Bomb* b : ObjectPhysics::BombsAround(gameObject(), transform().position(), CHAIN_RADIUS))
        if (b != this && b->mCountdown == 0) b->mCountdown = CHAIN_DELAY;
    if (SoundEffectsHelper::Instance) SoundEffectsHelper::Instance->MakeBombSound(BLAST_VOLUME);
    eng::CameraShake::start(*world(), SHAKE_AMPLITUDE, SHAKE_SECONDS);
    setEnabled(false);
}
