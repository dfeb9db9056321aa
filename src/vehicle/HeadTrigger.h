// HeadTrigger: the sensor on the rider's head. An untagged object touching it (other
// than the rider's own bones) crashes the vehicle on its next frame.
#pragma once

#include "engine/core/Component.h"

#include <string>

class HeadTrigger : public eng::Component {
public:
    // Bones of the rider carry these words in their names and never count as a hit.
    static bool IsOwnBone(const std::string& name);

    void onTriggerEnter(eng::Collider& other) override;
    void onCollisionEnter(const eng::Collision& collision) override;
};
