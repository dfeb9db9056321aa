// padride_devservices: the outside services on loopback, for playing every flow by hand.
//   padride_devservices [--port N] [--country CC] [--collect FILE] [--probes-fail]
// Then, in another terminal: ./play --settings tools/devservices.json
#include "DevServices.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {
// The handler only sets this flag, as little else is allowed inside a signal handler; the loop in
// main does the rest.
volatile std::sig_atomic_t gStop = 0;
void OnSignal(int) { gStop = 1; }
} // namespace

int main(int argc, char** argv) {
    DevServices::Options o;
    o.port = 8931;
    o.collectFile = "analytics-batches.jsonl";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An option that lacks its value matches no branch below, so a trailing "--port" ends in
        // the usage text and exit code 2.
        const bool hasValue = i + 1 < argc;
        if (a == "--port" && hasValue) o.port = std::atoi(argv[++i]);
        else if (a == "--country" && hasValue) o.country = argv[++i];
        else if (a == "--collect" && hasValue) o.collectFile = argv[++i];
        else if (a == "--probes-fail") o.probesFail = true;
        else {
            std::fprintf(stderr,
                         "usage: padride_devservices [--port N] [--country CC] [--collect FILE] [--probes-fail]\n");
            return 2;
        }
    }
    DevServices services(o);
    if (!services.ok()) {
        std::fprintf(stderr, "devservices: cannot listen on 127.0.0.1:%d\n", o.port);
        return 1;
    }
    std::printf("devservices: %s (country %s, batches into %s)\n", services.url().c_str(), o.country.c_str(),
                o.collectFile.c_str());
    // Output to a pipe or file is buffered, and the address would otherwise stay unseen while the
    // loop below runs.
    std::fflush(stdout);
    // From here on Ctrl-C ends the loop, within about 100 ms, instead of the process, so the batch
    // count is printed and `services` is destroyed normally.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    while (!gStop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::printf("devservices: %zu batches collected\n", services.Batches());
    return 0;
}
