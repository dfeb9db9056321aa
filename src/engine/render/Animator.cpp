/*
 * Turns a controller's keyframe tracks into transform changes, frame by frame. start() begins the
 * default state, update() feeds the world's delta time to advance(), and both play() and advance()
 * end in apply(), which samples the tracks and writes the pose. Each layer points straight into
 * the controller's states, so these must stay alive while they play. Layers are applied in index
 * order, so a higher one overwrites a lower one on a shared property.
 */
#include "engine/render/Animator.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"

#include <cmath>

namespace eng {

void Animator::play(const std::string& state, int layer, float normalizedTime) {
    if (layer < 0) layer = 0;
    const AnimationState* s = controller ? controller->find(state) : nullptr;
    if (!s) {
        Log::warningOnce("render", "anim:" + gameObject().name() + ":" + state,
                         "animator on \"" + gameObject().name() + "\" has no state \"" + state + "\"");
        return;
    }
    if (static_cast<int>(mLayers.size()) <= layer) mLayers.resize(layer + 1);
    // Layers count in seconds: a normalized 0.5 on a clip of length 2 starts at 1.
    mLayers[layer] = Layer{s, normalizedTime * s->length};
    apply(mLayers[layer]);
}

std::string Animator::currentState(int layer) const {
    if (layer < 0 || layer >= static_cast<int>(mLayers.size()) || !mLayers[layer].state) return {};
    return mLayers[layer].state->name;
}

float Animator::normalizedTime(int layer) const {
    if (layer < 0 || layer >= static_cast<int>(mLayers.size()) || !mLayers[layer].state) return 0;
    const Layer& l = mLayers[layer];
    return l.state->length > 0 ? l.time / l.state->length : 1;
}

void Animator::apply(const Layer& layer) {
    const AnimationState& s = *layer.state;
    float t = layer.time;
    // Only the sampling time wraps while layer.time keeps growing: 1.3 in a loop of length 0.5
    // samples at 0.3.
    if (s.loop && s.length > 0) t = std::fmod(t, s.length);
    for (const auto& track : s.tracks) {
        Transform* target = track.path.empty() ? &transform() : transform().find(track.path);
        if (!target) continue;
        Vec3 v = track.sample(t);
        switch (track.property) {
        case AnimationTrack::Property::LocalPosition: target->setLocalPosition(v); break;
        case AnimationTrack::Property::LocalScale: target->setLocalScale(v); break;
        case AnimationTrack::Property::LocalEulerAngles: target->setLocalEulerAngles(v); break;
        }
    }
}

void Animator::advance(float dt) {
    for (auto& l : mLayers) {
        if (!l.state) continue;
        // A finished clip that does not loop keeps its last pose without work.
        if (!l.state->loop && l.time > l.state->length && dt * speed >= 0) continue;
        // The step that first passes the end is still applied, so the clip reaches its last keys
        // before the check above starts skipping it.
        l.time += dt * speed;
        apply(l);
    }
}

void Animator::start() {
    // A successful play() before start() has already filled mLayers and wins over the default
    // state.
    if (controller && !controller->defaultState.empty() && mLayers.empty()) play(controller->defaultState);
}

void Animator::update() {
    if (World* w = world()) advance(w->time().deltaTime());
}

} // namespace eng
