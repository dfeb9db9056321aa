/*
 * Keeps one SocialBootstrap alive across scene loads and lets it start and drive ExternalManager.
 * Instance marks the owner: start claims it, update works only for it, and onDestroy releases it.
 */
#include "services/SocialBootstrap.h"

#include "services/ExternalManager.h"
#include "services/SocialHandler.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"

SocialBootstrap* SocialBootstrap::Instance = nullptr;

void SocialBootstrap::start() {
    if (Instance && Instance != this) {
        world()->destroy(gameObject());
        return;
    }
    world()->dontDestroyOnLoad(gameObject());
    ExternalManager& services = ExternalManager::Instance();
    if (SocialSdk* sdk = services.mSocialHandler ? services.mSocialHandler->Sdk() : nullptr) {
        // The callbacks hold a Ref and test it, since the SDK may answer after this component is
        // gone.
        auto self = refAs<SocialBootstrap>();
        sdk->Init([self] { if (self) self->OnInitComplete(); },
                  [self](bool shown) { if (self) self->OnHideUnity(shown); });
    }
    // Does not wait for the SDK's completion callback.
    services.OnApplicationStart();
    Instance = this;
}

void SocialBootstrap::update() {
    // A copy that is removing itself still sees this frame's update.
    if (Instance != this) return;
    ExternalManager::Instance().Update();
}

void SocialBootstrap::onDestroy() {
    // A duplicate being destroyed must not clear the survivor's claim.
    if (Instance == this) Instance = nullptr;
}
