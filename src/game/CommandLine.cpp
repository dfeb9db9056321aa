/*
 * Turns the program's arguments into a CommandLine value. parse() goes through the list once, lets
 * an option take the following argument as its value, and stops at the first problem. Problems are
 * reported only through the error text, so a caller has to look at it before using the other
 * fields, which may be partly filled by then.
 */
#include "game/CommandLine.h"

#include <charconv>

namespace {
// The whole text has to be a number: an empty text, "12x", " 5", "+5" and values too large for T
// all fail, as does "-1" for an unsigned T. On failure out may already hold the leading digits, so
// it counts only when the result is true.
template <class T>
bool number(const std::string& s, T& out) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}
} // namespace

const char* CommandLine::usage() {
    // The defaults named in this text, such as 540x960 and Scene1, are set in the fields of
    // CommandLine, so both places have to change together.
    return "usage: padride [options]\n"
           "  --help               show this text\n"
           "  --headless           run without a window, GPU or sound card\n"
           "  --autoplay           watch the game play itself: each level's hint route, then the next\n"
           "  --level N            start at level N as the player counts (1 = the first)\n"
           "  --record FILE        save the run's input (seed, level, pointer per frame) and outcome\n"
           "  --replay FILE        play a saved run again and check it ends the same (exit 1 if not)\n"
           "  --frames N           run N frames, then quit (headless default: 600)\n"
           "  --seed N             seed of the game's random source (default 1)\n"
           "  --data-dir DIR       keep saves and settings in DIR\n"
           "                       (default: $XDG_DATA_HOME/padride, else ~/.local/share/padride;\n"
           "                       --autoplay, --level, --record and --replay use a scratch store\n"
           "                       thrown away at exit unless --data-dir is given)\n"
           "  --assets DIR         read content from DIR instead of the build's assets folder\n"
           "  --scene NAME         start scene (default Scene1)\n"
           "  --settings FILE      deployment settings of the services (default: assets/settings.json)\n"
           "  --screenshot FILE    write a PNG of the last frame\n"
           "  --width W --height H window size in pixels (default 540x960)\n"
           "  --samples N|auto     samples per pixel of the picture: 1 for none, up to 16\n"
           "                       (default auto: 4 on a GPU, 1 under a software rasteriser)\n";
}

// The program's own name must not be in args, or it is refused as an unknown option. When an
// option is repeated, the last value stands.
CommandLine CommandLine::parse(const std::vector<std::string>& args) {
    CommandLine c;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Captures i by reference and steps it past the value, so the loop does not read the value
        // as an option. The next argument is taken whatever it looks like: "--data-dir --headless"
        // names a folder "--headless".
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                c.error = a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") c.help = true;
        else if (a == "--headless") c.headless = true;
        else if (a == "--autoplay") c.autoplay = true;
        else if (a == "--data-dir") value(c.dataDir);
        else if (a == "--assets") value(c.assetDir);
        else if (a == "--scene") value(c.scene);
        else if (a == "--settings") value(c.settings);
        else if (a == "--screenshot") value(c.screenshot);
        else if (a == "--record") value(c.record);
        else if (a == "--replay") value(c.replay);
        else if (a == "--level") {
            // value() is tested first, so that its "needs a value" message is not overwritten by
            // the range message. The numeric options below follow the same pattern.
            if (value(v) && (!number(v, c.level) || c.level < 1)) c.error = "--level needs a level number from 1";
        }
        else if (a == "--frames") {
            // Zero is accepted; the default of -1 cannot be given by hand.
            if (value(v) && (!number(v, c.frames) || c.frames < 0)) c.error = "--frames needs a whole number";
        } else if (a == "--seed") {
            if (value(v) && !number(v, c.seed)) c.error = "--seed needs a whole number";
        } else if (a == "--width") {
            if (value(v) && (!number(v, c.width) || c.width < 64)) c.error = "--width needs a number of pixels (64 or more)";
        } else if (a == "--height") {
            if (value(v) && (!number(v, c.height) || c.height < 64)) c.error = "--height needs a number of pixels (64 or more)";
        } else if (a == "--samples") {
            // The empty branch keeps the error that value() has already set.
            if (!value(v)) {
            } else if (v == "auto") {
                c.samples = -1;
            } else if (!number(v, c.samples) || c.samples < 1 || c.samples > 16) {
                c.error = "--samples needs auto or a count from 1 to 16";
            }
        } else c.error = "unknown option " + a;
        if (!c.error.empty()) break;
    }
    // Checked after the loop, so the order of the two options does not matter, and only when no
    // earlier error would be overwritten.
    if (c.error.empty() && !c.record.empty() && !c.replay.empty()) c.error = "--record and --replay cannot be used together";
    if (c.error.empty() && !c.replay.empty() && c.autoplay) c.error = "--replay plays its own input; leave out --autoplay";
    return c;
}
