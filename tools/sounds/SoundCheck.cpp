// Sound check: renders every sound the game synthesises to a WAV file for listening and
// prints its figures (length, peak, DC offset, active loudness, the edges or a loop's
// seam) and the rules they are held to. Exits 1 when a rule is broken.
//
//   padride_sound_check [--out DIR]     (without --out nothing is written)
#include "engine/audio/AudioClip.h"
#include "engine/audio/SoundLibrary.h"
#include "engine/audio/SoundReport.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    std::string out;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--out" && i + 1 < argc) out = argv[++i];
        else {
            std::fputs("usage: padride_sound_check [--out DIR]\n", stderr);
            return 2;
        }
    }
    const eng::SoundReport report = eng::SoundReport::build();
    std::printf("%-14s %-6s %7s %9s %9s %10s %9s %9s\n", "sound", "kind", "seconds", "peak dB", "DC", "active dB",
                "edges", "seam/max");
    for (const auto& e : report.entries()) {
        const eng::ClipFigures& f = e.figures;
        char tail[64];
        if (e.kind == eng::SoundReport::Kind::Loop) std::snprintf(tail, sizeof tail, "%9s %.4f/%.4f", "-", f.seamStep, f.maxStep);
        else std::snprintf(tail, sizeof tail, "%.4f/%.4f", f.edgeStart, f.edgeEnd);
        std::printf("%-14s %-6s %7.2f %9.2f %9.6f %10.2f %s\n", e.name.c_str(), eng::SoundReport::kindName(e.kind),
                    f.seconds, f.peakDb, f.dcOffset, f.activeRmsDb, tail);
        if (out.empty()) continue;
        std::string file = e.name;
        for (char& c : file)
            if (c == '/') c = '_';
        std::filesystem::create_directories(out);
        const auto wav = eng::SoundLibrary::synthesise(e.name)->toWav();
        std::ofstream(std::filesystem::path(out) / (file + ".wav"), std::ios::binary)
            .write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
    }
    std::printf("effects' active loudness: %.2f to %.2f dBFS (spread %.2f dB, at most 3); mean %.2f\n",
                report.effectLowDb(), report.effectHighDb(), report.effectHighDb() - report.effectLowDb(),
                report.effectMeanDb());
    std::printf("music: mean %.2f dBFS, %.2f dB under the effects (about 6)\n", report.musicMeanDb(),
                report.effectMeanDb() - report.musicMeanDb());
    if (!out.empty()) std::printf("wrote %zu WAV files to %s\n", report.entries().size(), out.c_str());
    const auto failures = report.failures();
    for (const auto& f : failures) std::printf("FAIL %s\n", f.c_str());
    return failures.empty() ? 0 : 1;
}
