// The program's command-line options.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct CommandLine {
    bool help = false;
    bool headless = false;
    bool autoplay = false;        // the level bot plays in the window
    std::string dataDir;          // empty: the player's data folder
    std::string assetDir;         // empty: the build's assets folder
    std::string settings;         // empty: settings.json of the assets folder
    std::string scene = "Scene1";
    long frames = -1;             // -1: until the window closes (headless: 600)
    unsigned long long seed = 1;
    std::string screenshot;       // write a PNG after the last frame
    int level = 0;                // --level N, as the player counts (1 = the first); 0: the saved level
    std::string record;           // write the run's input and outcome to this replay file
    std::string replay;           // play this replay file's input and check its outcome
    int width = 540, height = 960;
    int samples = -1;             // per pixel of the picture; -1: automatic (4 on a GPU, 1 on the CPU)
    std::string error;            // set when the options cannot be used

    // Demos, recordings, replays and level jumps play on a scratch store that is thrown
    // away at exit, so the player's save is never touched, unless --data-dir names one.
    bool Scratch() const { return dataDir.empty() && (autoplay || level > 0 || !record.empty() || !replay.empty()); }

    static CommandLine parse(const std::vector<std::string>& args);
    static const char* usage();
};
