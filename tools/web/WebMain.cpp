// Padride in a web page: the desktop program's start-up, with the saves in the page's
// local storage and the frames driven by the browser. The page's query may carry
// "seed" (the game's random source, default 1). The services read the packed
// assets/settings.json, as the desktop game does by default.
#include "game/GameComponents.h"
#include "services/ServiceSettings.h"

#include "engine/core/Resources.h"
#include "engine/core/World.h"
#include "engine/platform/Browser.h"
#include "engine/platform/Platform.h"
#include "engine/prefs/LocalStoragePreferenceStore.h"

#include <charconv>
#include <cstdint>
#include <string>

int main() {
    eng::Resources::setRoot("/assets");
    eng::Prefs::setCurrent(eng::LocalStoragePreferenceStore::open());
    ServiceSettings::SetCurrent(ServiceSettings::Load(eng::Resources::file("settings.json")));
    RegisterGameComponents();

    std::uint64_t seed = 1;
    std::string seedText = eng::Browser::queryValue("seed");
    std::from_chars(seedText.data(), seedText.data() + seedText.size(), seed);

    // The page keeps them for as long as it is open.
    auto* platform = new eng::Platform;
    platform->open(eng::PlatformOptions{}); // the canvas takes the page's size
    auto* world = new eng::World(seed);
    if (!world->loadSceneNow("Scene1")) return 1;
    eng::Browser::run(*platform, *world);
}
