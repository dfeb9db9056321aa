/*
 * Activates the SDK at once when it is initialised, otherwise from the completion callback of
 * Init.
 */
#include "services/SocialHandler.h"

SocialHandler::SocialHandler(std::unique_ptr<SocialSdk> sdk) : mSdk(std::move(sdk)) {}

void SocialHandler::Activate() {
    if (!mSdk) return;
    if (mSdk->IsInitialized()) {
        mSdk->ActivateApp();
        return;
    }
    // Captures `this`, so the handler must outlive a pending Init.
    if (!mOnInitialized) mOnInitialized = [this] { mSdk->ActivateApp(); };
    mSdk->Init(mOnInitialized, nullptr);
}
