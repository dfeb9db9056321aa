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
    // A client may add another while it runs: walk by index over a copy.
    std::vector<std::weak_ptr<Client>> clients = mClients;
    for (const auto& weak : clients)
        if (auto client = weak.lock()) client->Pump(w, dt);
    std::erase_if(mClients, [](const std::weak_ptr<Client>& c) { return c.expired(); });
}
