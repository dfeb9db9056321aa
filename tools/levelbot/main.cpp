// Level bot: plays every level of the catalogue headless and checks that its hint route
// wins, also drawn a finger's slip high or low, and that a minimal dab does not; a naive
// straight stroke across each pad is recorded. LEVELBOT_VERBOSE=1 traces the vehicle.
//
//   padride_levelbot [--level N] [--seed N] [--assets DIR] [--write-replays DIR] [--margin]
//
// --level counts as the player does: 1 is the first level. --write-replays keeps each
// level's winning hint route as DIR/<Name>.replay for the game's --replay. --margin adds
// each level's margin: how far its route can be moved up or down, or cut short, and win.
//
// One line per level; the exit status is 1 when any level fails a check.
#include "drawing/LevelBot.h"
#include "game/GameComponents.h"
#include "game/Replay.h"

#include "engine/audio/AudioEngine.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int MAX_STRAIGHT_WINS = 5;

struct Options {
    int level = -1;
    uint64_t seed = 1;
    std::string assets = PADRIDE_ASSET_DIR;
    std::string replays; // where to write each level's winning hint route as a replay
    bool margin = false; // measure how far each route can be moved or cut and still win
};

bool Parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--level" && hasValue) {
            o.level = std::atoi(argv[++i]) - 1;
            if (o.level < 0) return false;
        }
        else if (a == "--seed" && hasValue) o.seed = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--assets" && hasValue) o.assets = argv[++i];
        else if (a == "--write-replays" && hasValue) o.replays = argv[++i];
        else if (a == "--margin") o.margin = true;
        else return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!Parse(argc, argv, options)) {
        std::fputs("usage: padride_levelbot [--level N] [--seed N] [--assets DIR] [--write-replays DIR] [--margin]\n", stderr);
        return 2;
    }
    eng::Log::setQuiet(std::getenv("LEVELBOT_VERBOSE") == nullptr);
    eng::Resources::setRoot(options.assets);
    LevelBot::RegisterComponents();
    eng::AudioEngine::startHeadless(); // no sound card needed, and the audio clock follows the frames

    LevelBot bot(options.seed);
    bot.SetTrace(std::getenv("LEVELBOT_VERBOSE") != nullptr);
    const int count = bot.CatalogueSize();
    if (count <= 0) {
        std::fputs(count < 0 ? "levelbot: the game scene does not load\n" : "levelbot: the game scene has no levels\n",
                   stderr);
        return 1;
    }
    int failures = 0, straight = 0;
    if (options.level >= count) {
        std::fprintf(stderr, "levelbot: --level %d: the catalogue has %d levels\n", options.level + 1, count);
        return 2;
    }
    const int first = options.level >= 0 ? options.level : 0;
    const int last = options.level >= 0 ? options.level : count - 1;
    for (int level = first; level <= last; ++level) {
        LevelBot::Report report = bot.Check(level);
        if (options.margin) report.margin = bot.Margin(level, &report.marginLimit);
        std::printf("%s\n", report.Line().c_str());
        if (!report.Passed()) ++failures;
        if (report.straight.Won()) ++straight;
        if (!options.replays.empty() && report.hint.Won()) {
            Replay replay;
            bot.Play(level, LevelBot::Plan::HintRoute, &replay);
            std::string name = replay.levelName.substr(replay.levelName.find(' ') + 1), error;
            std::erase(name, ' ');
            if (!replay.Save(options.replays + "/" + name + ".replay", error)) {
                std::fprintf(stderr, "levelbot: %s\n", error.c_str());
                ++failures;
            }
        }
    }
    const int played = last - first + 1;
    std::printf("levelbot: %d of %d levels failed; a straight stroke wins %d\n", failures, played, straight);
    // A straight stroke is the first thing a new player tries; it may solve only a few.
    const bool tooEasy = options.level < 0 && straight > MAX_STRAIGHT_WINS;
    if (tooEasy) std::printf("levelbot: more than %d levels are won by a straight stroke\n", MAX_STRAIGHT_WINS);
    return failures == 0 && !tooEasy ? 0 : 1;
}
