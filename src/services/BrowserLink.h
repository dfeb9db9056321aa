// BrowserLink: opens a web page in the device's browser (the privacy policy). Tests
// put a recorder in its place so that no browser ever opens from them.
#pragma once

#include <functional>
#include <string>

class BrowserLink {
public:
    using Opener = std::function<bool(const std::string& url)>;
    // False when nothing was opened (no address, or the platform refused it).
    static bool Open(const std::string& url);
    // Test-only: replaces the opener (empty: the platform's again).
    static void SetOpenerForTests(Opener opener);
};
