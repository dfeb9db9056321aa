/*
 * Answers the game's outside requests from a loopback server, with replies chosen by the options
 * given at construction. All routes are registered in the constructor, and the handlers keep a
 * pointer to this object to read its options and count batches.
 */
#include "DevServices.h"

#include <fstream>

// mServer takes its port from mOptions, not from the moved-from parameter, which works because
// mOptions is declared first.
DevServices::DevServices(Options options) : mOptions(std::move(options)), mServer(mOptions.port) {
    using R = LoopbackServer::Reply;
    mServer.route("GET", "/", [this](const LoopbackServer::Request&) {
        return mOptions.probesFail ? R(503, "probe down")
                                   : R(200, "<html><body>padride dev services</body></html>", "text/html");
    });
    mServer.route("GET", "/csv", [this](const LoopbackServer::Request&) { return R(200, mOptions.country + "\n"); });
    mServer.route("GET", "/privacy", [](const LoopbackServer::Request&) {
        return R(200,
                 "<html><head><title>Privacy policy</title></head><body><h1>Privacy policy</h1>"
                 "<p>The developer services keep nothing; this page stands in for the publisher's.</p></body></html>",
                 "text/html");
    });
    mServer.route("POST", "/batch/", [this](const LoopbackServer::Request& r) {
        if (!mOptions.collectFile.empty()) {
            // The lock keeps batches from mixing in the file; the stream closes before it is
            // released.
            std::lock_guard lock(mFileMutex);
            std::ofstream out(mOptions.collectFile, std::ios::app | std::ios::binary);
            out << r.body << '\n';
        }
        mBatches += 1;
        return R(200, "{\"status\":1}", "application/json");
    });
}
