// Fan: blows wind along its up direction through the trigger volumes under its child
// "WindArea"; the vehicle applies the push. An obstructable fan's wind is cut short by
// the drawn road.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/math/Math.h"

#include <memory>
#include <vector>

namespace eng {
class Material;
class MeshRenderer;
class Transform;
} // namespace eng

class Fan : public eng::Component {
public:
    bool obstructable = false;

    eng::Ref<eng::Transform> mFanBlade;
    std::vector<eng::Ref<eng::Transform>> mWindCollider;
    eng::Vec3 mWindScale{1};
    eng::Vec2 mWindOffset{0};
    std::shared_ptr<eng::Material> mWindMaterial;
    static std::shared_ptr<eng::Material> sClipMaterial;

    void CheckObstruction();

    void start() override;
    void update() override;

private:
    std::shared_ptr<eng::Material> MakeClipMaterial(eng::MeshRenderer& renderer);
    // Shortens one side's wind volume at the road, when the road is what the probe meets first.
    void ProbeSide(const eng::Vec3& origin, const char* clipBase, size_t volume);
};
