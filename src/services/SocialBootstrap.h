// SocialBootstrap: the services' scene component. On the first scene start of the
// run it initialises the social SDK and starts the services; it survives scene loads
// (a copy brought by a reload removes itself) and drives the services each frame.
#pragma once

#include "engine/core/Component.h"

class SocialBootstrap : public eng::Component {
public:
    static SocialBootstrap* Instance;

    void start() override;
    void update() override;
    void onDestroy() override;

    void OnInitComplete() {}
    void OnHideUnity(bool /*isGameShown*/) {}
};
