// Sound sample: plays the game's synthesised sounds one after another through an
// AudioSource, the way the game does, or writes them as WAV files to listen to.
//
//   padride_sound_sample                  plays coin, spring, win and a music loop
//   padride_sound_sample explosion lose   plays those
//   padride_sound_sample --list           names every synthesised sound
//   padride_sound_sample --wav out/ coin  writes out/coin.wav (every sound if none named)
//
// With no sound device (or PADRIDE_AUDIO=silent) it still runs, silently, on the same clock.
#include "engine/audio/Audio.h"
#include "engine/core/World.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

int writeWavs(const std::filesystem::path& dir, std::vector<std::string> names) {
    if (names.empty()) names = eng::SoundLibrary::names();
    std::filesystem::create_directories(dir);
    for (const auto& n : names) {
        auto clip = eng::SoundLibrary::synthesise(n);
        if (!clip) {
            std::fprintf(stderr, "no sound named \"%s\"\n", n.c_str());
            return 1;
        }
        std::string file = n;
        for (char& c : file)
            if (c == '/') c = '_';
        auto bytes = clip->toWav();
        std::ofstream(dir / (file + ".wav"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        std::printf("%-14s %6.2f s\n", n.c_str(), clip->length());
    }
    return 0;
}

int play(const std::vector<std::string>& names) {
    // Init
    eng::registerAudioComponents();
    eng::World world;
    auto& source = world.createObject("Speaker").addComponent<eng::AudioSource>();
    std::printf("audio backend: %s\n", std::string(eng::AudioEngine::instance().backendName()).c_str());

    for (const auto& n : names) {
        auto clip = eng::SoundLibrary::synthesise(n);
        if (!clip) {
            std::fprintf(stderr, "no sound named \"%s\"\n", n.c_str());
            continue;
        }
        std::printf("%-14s %6.2f s\n", n.c_str(), clip->length());
        source.setClip(clip);
        source.play();
        // Update: real frames until the clip ends.
        while (source.isPlaying()) {
            world.frame(1.0f / 60);
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
    }
    // Shutdown
    eng::AudioEngine::shutdown();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "--list") {
        for (const auto& n : eng::SoundLibrary::names()) std::printf("%s\n", n.c_str());
        return 0;
    }
    if (args.size() >= 2 && args[0] == "--wav") return writeWavs(args[1], {args.begin() + 2, args.end()});
    if (args.empty()) args = {"coin", "spring", "win", "music/menu"};
    return play(args);
}
