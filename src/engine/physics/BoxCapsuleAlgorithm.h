// Private to the physics module: Bullet's convex pair test for a box against a capsule,
// which first asks a bound whether the two are too far apart to give a contact point. A
// chassis box over a pile of road segments overlaps dozens of their bounds; most are far
// enough that the full distance search would find nothing to keep.
#pragma once

#include <memory>

struct btCollisionAlgorithmCreateFunc;
struct btCollisionObjectWrapper;
class btCollisionDispatcher;
class btDefaultCollisionConfiguration;

namespace eng::detail {

class BoxCapsuleAlgorithm {
public:
    // Replaces the box/capsule contact test of `dispatcher`, which was set up from the
    // default `config`; the returned function must outlive the dispatcher.
    static std::unique_ptr<btCollisionAlgorithmCreateFunc> install(btCollisionDispatcher& dispatcher,
                                                                    btDefaultCollisionConfiguration& config);

    // Whether a box and a capsule are surely more than `threshold` apart.
    static bool apart(const btCollisionObjectWrapper& a, const btCollisionObjectWrapper& b, float threshold);
};

} // namespace eng::detail
