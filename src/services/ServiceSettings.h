// ServiceSettings: the deployment settings of the outside services, read once at
// start from a JSON file (assets/settings.json, or the file given with --settings).
// A fresh build talks to nobody: every remote endpoint there is empty, and an empty
// endpoint means "not configured" (no probe, no look-up, no collector) without a
// word. A value of the wrong form gives one message naming its key and switches that
// service off. The ad SDK key and the collector key are never written to the log.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

struct ServiceSettings {
    // Plain-HTTP root pages of two well-known web sites; empty: that probe is off.
    std::string probeA;
    std::string probeB;
    // Base address of the IP-geolocation service ("/csv?fields=countryCode" is asked of it).
    std::string countryService;
    std::string privacyPolicy;

    struct Ads {
        bool on = false; // every value below is well formed
        std::string sdkKey;
        std::string bannerId;
        std::string interstitialId;
        std::string rewardedId;
        // The house network's behaviour: share of loads that fill, seconds a load or
        // the SDK's start takes, and a failure to play out ("none", "display_fail",
        // "never_answer", "answer_twice", "reward_after_hidden").
        float fillRate = 1.0f;
        float latency = 1.0f;
        std::string failureMode = "none";
        // Seconds before an interstitial can be closed and before a rewarded ad pays.
        float interstitialCountdown = 5.0f;
        float rewardedCountdown = 15.0f;
    } ads;

    struct Analytics {
        bool on = false; // a collector is configured and the key is well formed
        std::string collector;
        std::string key;
    } analytics;

    // Where the saves live; the analytics queue sits beside them. Empty: the player's
    // data folder. Set by the program, not by the file.
    std::filesystem::path dataDir;

    // Reads a settings text. Each message names one key that was malformed (or the
    // file itself when it is not a JSON object); the services it belongs to are off.
    static ServiceSettings Parse(std::string_view text, std::vector<std::string>* messages = nullptr);
    // Reads and parses a file; a missing or unreadable file gives every service off,
    // with a message.
    static ServiceSettings Load(const std::filesystem::path& file, std::vector<std::string>* messages = nullptr);

    // The settings the services are built from (default: every service off).
    static const ServiceSettings& Current();
    static void SetCurrent(ServiceSettings settings);

    // Forms of values, exposed for the tests.
    static bool IsAdSdkKey(std::string_view s);
    static bool IsAdUnitId(std::string_view s);
    static bool IsWebAddress(std::string_view s, bool plainHttpOnly);
};
