// WinTrigger: the sensor on the vehicle that meets the goal area.
#pragma once

#include "engine/core/Component.h"

class WinTrigger : public eng::Component {
public:
    void onTriggerEnter(eng::Collider& other) override;
};
