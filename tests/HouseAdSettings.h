// Deployment settings that switch the house-ad network on with short waits, for tests
// that play the real game scene through its advertisements.
#pragma once

#include "services/ServiceSettings.h"

#include <string>

inline ServiceSettings HouseAdSettings() {
    ServiceSettings s;
    s.ads.on = true;
    s.ads.sdkKey = std::string(86, 'k');
    s.ads.bannerId = "000000000000000b";
    s.ads.interstitialId = "000000000000000i";
    s.ads.rewardedId = "000000000000000r";
    s.ads.latency = 0.2f;
    s.ads.interstitialCountdown = 0.5f;
    s.ads.rewardedCountdown = 1.0f;
    return s;
}
