/*
 * Spins the blade, scrolls the wind texture and shortens the wind where a road crosses it. start()
 * gathers the blade, the wind volumes and the wind material, which the other methods then use, so
 * it has to run first. CheckObstruction() is not called from update(); each call probes both
 * halves of the wind, and ProbeSide() passes a hit on to the material and to that half's volume.
 */
#include "objects/Fan.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/World.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Shader.h"
#include "objects/ObjectPhysics.h"

#include <algorithm>

namespace {
constexpr float BLADE_SPEED = 720;                 // degrees per second
constexpr float WIND_SCROLL_X = 0.1f, WIND_SCROLL_Y = -2; // texture units per second
constexpr float WIND_TILE = 10;                    // wind length over which the texture repeats
constexpr float FAR_ALONG_WIND = 10000;
constexpr float ROAD_CLEARANCE = 1;                // a blocked volume stops this short of the road

eng::Vec4 Point(const eng::Vec3& v) { return eng::Vec4(v, 0); }
} // namespace

std::shared_ptr<eng::Material> Fan::sClipMaterial;

void Fan::start() {
    if (eng::Transform* blade = transform().find("Kipas")) mFanBlade = blade->refAs<eng::Transform>();
    eng::Random& random = world()->random();
    mWindOffset = eng::Vec2(random.range(0, 9) * 0.1f, random.range(0, 9) * 0.1f);
    eng::Transform* wind = transform().find("WindArea");
    if (!wind) {
        eng::Log::warning("objects", "Fan \"" + gameObject().name() + "\" has no child \"WindArea\"; it blows no wind");
        return;
    }
    auto* renderer = wind->gameObject().getComponent<eng::MeshRenderer>();
    // Must come before renderer->material() is read below, or ProbeSide() would write its clip
    // points to a material the renderer no longer uses.
    if (obstructable && renderer) renderer->setMaterial(MakeClipMaterial(*renderer));
    mWindCollider.clear();
    // Child order matters: volume 0 belongs to the probe on the transform's right, volume 1 to the
    // one on its left.
    for (eng::Transform* c : wind->children()) mWindCollider.push_back(c->refAs<eng::Transform>());
    mWindScale = wind->localScale();
    if (obstructable && mWindCollider.size() < 2)
        eng::Log::warning("objects",
                          "Fan \"" + gameObject().name() + "\" is obstructable but has fewer than two wind volumes");
    if (!renderer) return;
    mWindMaterial = renderer->material();
    // A wind 25 long repeats the texture 2.5 times, which keeps the pattern's size the same on
    // fans of different length.
    mWindMaterial->setTextureScale("_MainTex", eng::Vec2(1, mWindScale.y / WIND_TILE));
}

std::shared_ptr<eng::Material> Fan::MakeClipMaterial(eng::MeshRenderer& renderer) {
    if (!sClipMaterial) sClipMaterial = eng::Resources::load<eng::Material>("Materials/WindClip");
    std::shared_ptr<eng::Material> clip;
    if (sClipMaterial) {
        // Cloned because the planes, centre and clip points differ from fan to fan, while
        // sClipMaterial is shared by them all.
        clip = sClipMaterial->clone();
    } else {
        // Without the asset the fan keeps its own look, drawn by the clipping shader.
        clip = renderer.sharedMaterial() ? renderer.sharedMaterial()->clone() : std::make_shared<eng::Material>();
        if (auto shader = eng::Shader::find("Custom/WindClip")) clip->setShader(shader);
    }
    const eng::Vec3 up = transform().up();
    // Both clip points start far along the wind, standing for no road, until ProbeSide() replaces
    // them with a hit.
    clip->setVector("_ClipBase1", Point(up * FAR_ALONG_WIND));
    clip->setVector("_ClipBase2", Point(up * FAR_ALONG_WIND));
    clip->setVector("_HorizontalPlane", Point(up));
    clip->setVector("_VerticalPlane", Point(transform().right()));
    clip->setVector("_Center", Point(transform().position()));
    return clip;
}

void Fan::update() {
    const float dt = world()->time().deltaTime();
    if (mFanBlade) {
        float y = mFanBlade->localEulerAngles().y + BLADE_SPEED * dt;
        while (y >= 360) y -= 360;
        mFanBlade->setLocalEulerAngles(eng::Vec3(0, y, 0));
    }
    // x only grows and y only falls, so each needs wrapping at one end. Whole steps don't show on
    // a repeating texture, and the small values keep float precision over a long run.
    mWindOffset += eng::Vec2(WIND_SCROLL_X, WIND_SCROLL_Y) * dt;
    while (mWindOffset.y <= -1) mWindOffset.y += 1;
    while (mWindOffset.x >= 1) mWindOffset.x -= 1;
    if (mWindMaterial) mWindMaterial->setTextureOffset("_MainTex", mWindOffset);
}

void Fan::CheckObstruction() {
    if (!obstructable) return;
    // A quarter of the width puts each probe in the middle of its half: for a width of 8 they
    // start 2 units to either side of the centre.
    const eng::Vec3 side = transform().right() * (mWindScale.x / 4);
    ProbeSide(transform().position() + side, "_ClipBase1", 0);
    ProbeSide(transform().position() - side, "_ClipBase2", 1);
}

void Fan::ProbeSide(const eng::Vec3& origin, const char* clipBase, size_t volume) {
    eng::Vec3 point;
    float distance = 0;
    if (!ObjectPhysics::RoadAlong(origin, transform().up(), mWindScale.y, point, distance)) return;
    if (mWindMaterial) mWindMaterial->setVector(clipBase, Point(point));
    // The picture is clipped even when this side has no volume to shorten. The length test also
    // guards the division below.
    if (volume >= mWindCollider.size() || !mWindCollider[volume] || mWindScale.y <= 0) return;
    // A road closer than the clearance leaves no wind on that side rather than a mirrored one.
    const float length = std::max(0.0f, distance - ROAD_CLEARANCE) / mWindScale.y;
    // The scale is relative to the wind area, which already carries mWindScale: a road 11 away in
    // a wind 20 long gives (11 - 1) / 20 = 0.5, half the full length.
    mWindCollider[volume]->setLocalScale(eng::Vec3(1, length, 1));
}
