#include "engine/physics/BoxCapsuleAlgorithm.h"

#include "engine/physics/BulletBridge.h"
#include "engine/physics/ShapeBounds.h"

#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btConvexConvexAlgorithm.h>
#include <new>

namespace eng::detail {

namespace {

constexpr float kSafety = 1e-3f; // m: below the bound, for the distance search's own tolerance

// Own: the pair keeps its own manifold and refreshes it, as the base test does; the other
// form writes into a manifold its caller shares and refreshes.
template <bool Own>
class Filtered final : public btConvexConvexAlgorithm {
public:
    using btConvexConvexAlgorithm::btConvexConvexAlgorithm;

    void processCollision(const btCollisionObjectWrapper* a, const btCollisionObjectWrapper* b,
                          const btDispatcherInfo& info, btManifoldResult* out) override {
        // Far apart the full test adds nothing (a point farther than the breaking threshold is
        // never kept) and only refreshes what the manifold holds.
        auto* manifold = const_cast<btPersistentManifold*>(getManifold());
        if (gShortcuts && manifold && out->m_closestPointDistanceThreshold == 0 &&
            BoxCapsuleAlgorithm::apart(*a, *b, manifold->getContactBreakingThreshold())) {
            out->setPersistentManifold(manifold);
            if (Own) out->refreshContactPoints();
            return;
        }
        btConvexConvexAlgorithm::processCollision(a, b, info, out);
    }
};
static_assert(sizeof(Filtered<true>) == sizeof(btConvexConvexAlgorithm), "fits the dispatcher's pool");

struct CreateFiltered final : btCollisionAlgorithmCreateFunc {
    btConvexPenetrationDepthSolver* depth;
    int fewestPoints;
    CreateFiltered(btConvexPenetrationDepthSolver* d, int fewest) : depth(d), fewestPoints(fewest) {}
    btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                   const btCollisionObjectWrapper* a,
                                                   const btCollisionObjectWrapper* b) override {
        void* mem = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(Filtered<true>));
        if (ci.m_manifold) return new (mem) Filtered<false>(ci.m_manifold, ci, a, b, depth, 0, fewestPoints);
        return new (mem) Filtered<true>(nullptr, ci, a, b, depth, 0, fewestPoints);
    }
};

} // namespace

std::unique_ptr<btCollisionAlgorithmCreateFunc> BoxCapsuleAlgorithm::install(btCollisionDispatcher& dispatcher,
                                                                             btDefaultCollisionConfiguration& config) {
    auto* plain = static_cast<btConvexConvexAlgorithm::CreateFunc*>(
        config.getCollisionAlgorithmCreateFunc(BOX_SHAPE_PROXYTYPE, CAPSULE_SHAPE_PROXYTYPE));
    // Several points from perturbed poses would need the full test every time.
    if (!plain || plain->m_numPerturbationIterations != 0) return nullptr;
    auto create = std::make_unique<CreateFiltered>(plain->m_pdSolver, plain->m_minimumPointsPerturbationThreshold);
    dispatcher.registerCollisionCreateFunc(BOX_SHAPE_PROXYTYPE, CAPSULE_SHAPE_PROXYTYPE, create.get());
    dispatcher.registerCollisionCreateFunc(CAPSULE_SHAPE_PROXYTYPE, BOX_SHAPE_PROXYTYPE, create.get());
    return create;
}

bool BoxCapsuleAlgorithm::apart(const btCollisionObjectWrapper& a, const btCollisionObjectWrapper& b, float threshold) {
    const bool boxFirst = a.getCollisionShape()->getShapeType() == BOX_SHAPE_PROXYTYPE;
    const btCollisionObjectWrapper& boxSide = boxFirst ? a : b;
    const btCollisionObjectWrapper& capsuleSide = boxFirst ? b : a;
    if (boxSide.getCollisionShape()->getShapeType() != BOX_SHAPE_PROXYTYPE) return false;
    const auto& box = *static_cast<const btBoxShape*>(boxSide.getCollisionShape());
    btVector3 p0, p1;
    float radius = 0;
    if (!roundCore(*capsuleSide.getCollisionShape(), capsuleSide.getWorldTransform(), p0, p1, radius)) return false;
    // The box is its inner box grown by its margin.
    const float gap = boxSegmentGap(box.getHalfExtentsWithoutMargin(), boxSide.getWorldTransform(), p0, p1) -
                      box.getMargin() - radius;
    return gap > threshold + kSafety;
}

} // namespace eng::detail
