/*
 * Synthesises the library's sounds, measures them and tests the figures against the limits set in
 * the class. build() gathers one entry per sound that yields a clip, the loudness methods reduce
 * the entries to a lowest, highest or mean level, and failures() turns broken limits into lines of
 * text. Loops count as effects in the loudness figures, so only music stands apart.
 */
#include "engine/audio/SoundReport.h"

#include "engine/audio/SoundLibrary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace eng {
namespace {

std::string format(const char* fmt, const std::string& name, double a, double b = 0) {
    char line[256];
    std::snprintf(line, sizeof line, fmt, name.c_str(), a, b);
    return line;
}

// Mean of levels in dB, taken on their power.
float meanDb(const std::vector<float>& db) {
    // Without this, an empty list would divide zero by zero.
    if (db.empty()) return -120;
    double power = 0;
    // Levels of -10 and -20 dB have powers 0.1 and 0.01; their mean 0.055 is -12.6 dB, where
    // averaging the decibels would give -15.
    for (float d : db) power += std::pow(10.0, d / 10.0);
    return static_cast<float>(10.0 * std::log10(power / static_cast<double>(db.size())));
}

} // namespace

const char* SoundReport::kindName(Kind kind) {
    switch (kind) {
    case Kind::Effect: return "effect";
    case Kind::Loop: return "loop";
    case Kind::Music: return "music";
    }
    return "";
}

SoundReport SoundReport::build() {
    SoundReport r;
    for (const std::string& name : SoundLibrary::names()) {
        auto clip = SoundLibrary::synthesise(name);
        if (!clip) continue;
        Kind kind = SoundLibrary::isMusic(name) ? Kind::Music : SoundLibrary::isLoop(name) ? Kind::Loop : Kind::Effect;
        r.mEntries.push_back({name, kind, ClipFigures::of(*clip)});
    }
    return r;
}

float SoundReport::effectLowDb() const {
    // With no effects this stays 0 while effectHighDb() stays -120, so the spread in failures() is
    // negative and passes.
    float v = 0;
    for (const Entry& e : mEntries)
        if (e.kind != Kind::Music) v = std::min(v, e.figures.activeRmsDb);
    return v;
}

float SoundReport::effectHighDb() const {
    float v = -120;
    for (const Entry& e : mEntries)
        if (e.kind != Kind::Music) v = std::max(v, e.figures.activeRmsDb);
    return v;
}

float SoundReport::effectMeanDb() const {
    std::vector<float> db;
    for (const Entry& e : mEntries)
        if (e.kind != Kind::Music) db.push_back(e.figures.activeRmsDb);
    return meanDb(db);
}

float SoundReport::musicMeanDb() const {
    std::vector<float> db;
    for (const Entry& e : mEntries)
        if (e.kind == Kind::Music) db.push_back(e.figures.activeRmsDb);
    return meanDb(db);
}

std::vector<std::string> SoundReport::failures() const {
    std::vector<std::string> out;
    for (const Entry& e : mEntries) {
        const ClipFigures& f = e.figures;
        if (f.peakDb > kMaxPeakDb) out.push_back(format("%s: peak %.2f dBFS is above -1", e.name, f.peakDb));
        if (std::abs(f.dcOffset) > kMaxDcOffset) out.push_back(format("%s: DC offset %.5f", e.name, f.dcOffset));
        // A loop may start at any level as long as its end joins it, so it gets the seam test in
        // place of the edge test.
        if (e.kind == Kind::Loop) {
            if (f.seamStep > f.maxStep)
                out.push_back(format("%s: the seam steps %.4f, more than the largest step inside (%.4f)", e.name,
                                     f.seamStep, f.maxStep));
        } else if (f.edgeStart > kMaxEdge || f.edgeEnd > kMaxEdge) {
            out.push_back(format("%s: starts at %.4f or ends at %.4f of full scale (a click)", e.name, f.edgeStart,
                                 f.edgeEnd));
        }
    }
    const float spread = effectHighDb() - effectLowDb();
    if (spread > kEffectSpreadDb)
        out.push_back(format("%s: effects span %.2f dB of loudness, more than 3", "effects", spread));
    // Passes from 4.5 to 7.5 dB. With no entries both means are -120, the difference is 0 and the
    // line is reported.
    const float under = effectMeanDb() - musicMeanDb();
    if (std::abs(under - kMusicUnderDb) > kMusicToleranceDb)
        out.push_back(format("%s: music sits %.2f dB under the effects, not about 6", "music", under));
    return out;
}

} // namespace eng
