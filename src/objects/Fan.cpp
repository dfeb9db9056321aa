#include "objects/Fan.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"

std::shared_ptr<eng::Material> Fan::sClipMaterial;

void Fan::start() {
    if (eng::Transform* blade = transform().find("Kipas")) mFanBlade = blade->refAs<eng::Transform>();
    eng::Transform* wind = transform().find("WindArea");
    if (!wind) return;
    mWindCollider.clear();
    for (eng::Transform* c : wind->children()) mWindCollider.push_back(c->refAs<eng::Transform>());
    mWindScale = wind->localScale();
    if (auto* r = wind->gameObject().getComponent<eng::MeshRenderer>()) mWindMaterial = r->material();
    // Obstruction clipping and the wind animation come with the fan's own feature.
}

void Fan::update() {}

void Fan::CheckObstruction() {
    // Cutting the wind at the road comes with the fan's own feature.
}
