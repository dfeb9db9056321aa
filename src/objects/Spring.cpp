/*
 * Looks for an Animator from the parent, or from itself when it has none, and plays "Expand" on
 * request if found.
 */
#include "objects/Spring.h"

#include "engine/core/GameObject.h"
#include "engine/render/Animator.h"

void Spring::start() {
    eng::Transform* parent = transform().parent();
    eng::GameObject& from = parent ? parent->gameObject() : gameObject();
    if (auto* a = from.getComponentInChildren<eng::Animator>()) mAnimator = a->refAs<eng::Animator>();
}

void Spring::StartAnimation() {
    if (mAnimator) mAnimator->play("Expand");
}
