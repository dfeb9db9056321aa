#include "services/SdkPump.h"

#include <algorithm>

SdkPump& SdkPump::Of(eng::World& world) {
    if (SdkPump* pump = world.system<SdkPump>()) return *pump;
    return world.addSystem<SdkPump>();
}

void SdkPump::Add(const std::shared_ptr<Client>& client) {
    for (const auto& c : mClients)
        if (c.lock() == client) return;
    mClients.push_back(client);
}

void SdkPump::onInput() {
    eng::World& w = *world();
    const float dt = w.time().unscaledDeltaTime;
    // A client may add another while it runs: walk by index, over those there were
    // when the frame began, so a newcomer waits for the next frame.
    const size_t count = mClients.size();
    for (size_t i = 0; i < count; ++i)
        if (auto client = mClients[i].lock()) client->Pump(w, dt);
    std::erase_if(mClients, [](const std::weak_ptr<Client>& c) { return c.expired(); });
}
