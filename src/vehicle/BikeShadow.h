// BikeShadow: a soft shadow under the bike. Each late update it finds the ground below
// the bike and lays a dark half-ellipse on that ground's front face, just under the line
// the wheels touch, fading as the bike rises and gone when nothing is below. It reads
// the physics world only; it moves nothing but its own picture.
#pragma once

#include "engine/core/Component.h"

class BikeShadow : public eng::Component {
public:
    float width = 2.0f;      // world units across
    float depth = 0.55f;     // how far down the face it reaches
    float strength = 0.4f;   // darkness at the bike's resting height
    float fadeHeight = 2.5f; // gone this far above its resting height
    float reach = 12.0f;     // how far below the bike the ground is looked for

    void lateUpdate() override;

private:
    void Hide();
};
