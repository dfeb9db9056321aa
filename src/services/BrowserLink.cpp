/*
 * Hands a page address to the opener set by tests or, without one, to the platform, and refuses an
 * empty address.
 */
#include "services/BrowserLink.h"

#include "engine/platform/Platform.h"

namespace {
BrowserLink::Opener& CurrentOpener() {
    static BrowserLink::Opener opener;
    return opener;
}
} // namespace

bool BrowserLink::Open(const std::string& url) {
    if (url.empty()) return false;
    if (CurrentOpener()) return CurrentOpener()(url);
    return eng::Platform::openUrl(url);
}

void BrowserLink::SetOpenerForTests(Opener opener) { CurrentOpener() = std::move(opener); }
