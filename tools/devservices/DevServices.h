// DevServices: every outside service the game talks to, played on loopback so that a
// developer can try each flow by hand: the two connectivity probes (root pages), the
// country look-up (the country chosen by a flag), a privacy-policy page and an
// analytics collector that appends every batch it receives, as sent, as one line of
// a file. `./play --settings tools/devservices.json` points the game at it.
#pragma once

#include "LoopbackServer.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

class DevServices {
public:
    struct Options {
        int port = 0;
        std::string country = "DE";
        std::string collectFile; // empty: batches are counted, not kept
        bool probesFail = false; // the probes answer 503
    };

    explicit DevServices(Options options);
    bool ok() const { return mServer.ok(); }
    int port() const { return mServer.port(); }
    std::string url(const std::string& target = "/") const { return mServer.url(target); }
    size_t Batches() const { return mBatches.load(); }
    LoopbackServer& Server() { return mServer; }

private:
    Options mOptions;
    LoopbackServer mServer;
    std::mutex mFileMutex;
    std::atomic<size_t> mBatches{0};
};
