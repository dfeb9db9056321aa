// SdkPump: the part of the frame where our own desktop SDKs do their work and deliver
// their events: at the start of each frame, before any component runs, so listeners
// always see them between frames on the main thread. An SDK hands over a shared
// client; the pump keeps only a weak hold on it, so either may go first.
#pragma once

#include "engine/core/World.h"

#include <memory>
#include <vector>

class SdkPump : public eng::World::System {
public:
    class Client {
    public:
        virtual ~Client() = default;
        // `unscaledDt`: the real seconds of the frame that just ended.
        virtual void Pump(eng::World& world, float unscaledDt) = 0;
    };

    // The world's pump, made on first use.
    static SdkPump& Of(eng::World& world);
    void Add(const std::shared_ptr<Client>& client);
    void onInput() override;

private:
    std::vector<std::weak_ptr<Client>> mClients;
};
