#include "vehicle/MotorLinks.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"

#include <vector>

namespace MotorLinks {

// The game controller, the drawing controller and the sound player fill these in.
void SetWin() {}
void SetLose() {}
void SetStatePlay() {}
float GameFoV(float fallback) { return fallback; }
void HideTutorText() {}
void PlayMatchEndSound() {}

namespace {
// A small stand-in for the tweening library: the vehicle's own delayed calls and tweens.
struct Pending {
    std::string id;
    eng::Ref<eng::GameObject> owner;
    eng::Ref<eng::Transform> target;
    bool scaled = false;
    float duration = 0, elapsed = 0;
    std::function<void()> done;
    std::function<void(float)> progress; // 0..1
    bool started = false;
};
std::vector<Pending>& pending() {
    static std::vector<Pending> list;
    return list;
}
} // namespace

void DelayedCall(eng::GameObject& owner, const std::string& id, float seconds, std::function<void()> fn) {
    Pending p;
    p.id = id;
    p.owner = owner.refAs<eng::GameObject>();
    p.duration = seconds;
    p.done = std::move(fn);
    pending().push_back(std::move(p));
}

void Kill(const std::string& id) {
    std::erase_if(pending(), [&](const Pending& p) { return p.id == id; });
}

void TweenNumber(eng::GameObject& owner, float from, float to, float seconds, std::function<void(float)> onUpdate) {
    Pending p;
    p.owner = owner.refAs<eng::GameObject>();
    p.scaled = true;
    p.duration = seconds;
    p.progress = [=](float t) { onUpdate(from + (to - from) * t); };
    pending().push_back(std::move(p));
}

void TweenRotateLocal(eng::Transform& target, const eng::Vec3& euler, float seconds) {
    Pending p;
    p.owner = target.gameObject().refAs<eng::GameObject>();
    p.scaled = true;
    p.duration = seconds;
    eng::Ref<eng::Transform> t = target.refAs<eng::Transform>();
    const eng::Quat start = target.localRotation();
    p.progress = [=](float k) {
        if (t) t->setLocalRotation(start * eng::math::euler(euler * k));
    };
    pending().push_back(std::move(p));
}

void Advance(eng::World& world) {
    auto list = std::move(pending());
    pending().clear();
    std::vector<Pending> keep;
    for (auto& p : list) {
        if (!p.owner) continue;
        if (!p.started) { // one created during this frame first moves in the next
            p.started = true;
            keep.push_back(std::move(p));
            continue;
        }
        p.elapsed += p.scaled ? world.time().scaledDeltaTime : world.time().unscaledDeltaTime;
        const float k = p.duration > 0 ? eng::math::clamp01(p.elapsed / p.duration) : 1.0f;
        if (p.progress) p.progress(k);
        if (k < 1) keep.push_back(std::move(p));
        else if (p.done) p.done();
    }
    // Calls made from callbacks were queued meanwhile; keep both.
    for (auto& p : pending()) keep.push_back(std::move(p));
    pending() = std::move(keep);
}

void Clear() { pending().clear(); }

} // namespace MotorLinks
