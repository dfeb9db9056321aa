/*
 * Turns a recorded run into line-based text and back. Text and Parse have to agree on the order of
 * the header lines and on the short form for a resting pointer, while Save and Load only add the
 * file access. Parse is strict: it stops at the first line that does not fit and names it. It
 * fills a local Replay and hands it over at the very end, so a failed read leaves the caller's
 * object as it was.
 */
#include "game/Replay.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// Nine significant digits bring a float back exactly.
std::string Number(float v) {
    // The longest results, such as "-1.17549435e-38", stay well within 32 characters.
    char b[32];
    std::snprintf(b, sizeof b, "%.9g", static_cast<double>(v));
    return b;
}

bool ReadFloat(const std::string& s, float& out) {
    char* end = nullptr;
    errno = 0;
    const float v = std::strtof(s.c_str(), &end);
    // The empty string needs its own test, because strtof then stops at the terminator just as
    // after a complete number. isfinite turns down "inf" and "nan", which strtof accepts.
    if (s.empty() || *end != '\0' || errno != 0 || !std::isfinite(v)) return false;
    out = v;
    return true;
}

bool ReadInt(const std::string& s, long long& out, long long lo, long long hi) {
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would
    // otherwise be taken for a new one.
    errno = 0;
    const long long v = std::strtoll(s.c_str(), &end, 10);
    if (s.empty() || *end != '\0' || errno != 0 || v < lo || v > hi) return false;
    out = v;
    return true;
}

} // namespace

std::string Replay::Text() const {
    std::ostringstream out;
    out << MAGIC << "\n";
    out << "seed " << seed << "\n";
    out << "level " << level << " " << levelName << "\n";
    out << "title " << (title ? 1 : 0) << "\n";
    out << "screen " << width << " " << height << "\n";
    out << "result " << (result.empty() ? "PLAY" : result) << "\n";
    out << "frames " << frames.size() << "\n";
    // One frame a line: 1 and the pixel position while held; 0 when up, with the position
    // only when it moved, since a release lands where the finger was and buttons click there.
    eng::Vec2 last(0);
    for (const eng::PointerState& p : frames) {
        // Held at (10, 20), released there, then moved to (12, 20) is written as "1 10 20", "0"
        // and "0 12 20". Parse follows the same last position, starting from (0, 0), to fill in
        // the bare "0".
        if (p.held) out << "1 " << Number(p.position.x) << " " << Number(p.position.y) << "\n";
        else if (p.position == last) out << "0\n";
        else out << "0 " << Number(p.position.x) << " " << Number(p.position.y) << "\n";
        last = p.position;
    }
    return out.str();
}

bool Replay::Parse(const std::string& text, Replay& out, std::string& error) {
    Replay r;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    auto fail = [&](const std::string& message) {
        error = "line " + std::to_string(number) + ": " + message;
        return false;
    };
    auto next = [&]() {
        // Counts before reading, so fail names the line just read, or the one that was expected
        // when the text has ended.
        ++number;
        return static_cast<bool>(std::getline(in, line));
    };
    if (!next() || line != MAGIC) return fail(std::string("expected \"") + MAGIC + "\"");
    long long frames = -1;
    // The header, in its fixed order.
    const char* keys[] = {"seed", "level", "title", "screen", "result", "frames"};
    for (const char* key : keys) {
        if (!next()) return fail(std::string("expected \"") + key + "\"");
        std::istringstream words(line);
        std::string k, a, b;
        words >> k >> a;
        if (k != key) return fail(std::string("expected \"") + key + "\"");
        long long v = 0;
        if (k == "seed") {
            char* end = nullptr;
            errno = 0;
            // Parsed apart from ReadInt because a 64-bit unsigned seed can exceed long long. The
            // minus sign is refused explicitly, since strtoull would turn "-1" into the largest
            // value instead of failing.
            r.seed = std::strtoull(a.c_str(), &end, 10);
            if (a.empty() || *end != '\0' || errno != 0 || a[0] == '-') return fail("seed: expected a whole number");
        } else if (k == "level") {
            if (!ReadInt(a, v, 1, 1000000)) return fail("level: expected a level number from 1");
            r.level = static_cast<int>(v);
            // The name is the rest of the line, blanks included: "level 3 Level Bridge" gives 3
            // and "Level Bridge".
            std::getline(words >> std::ws, r.levelName);
        } else if (k == "title") {
            if (a != "0" && a != "1") return fail("title: expected 0 or 1");
            r.title = a == "1";
        } else if (k == "screen") {
            long long w = 0, h = 0;
            words >> b;
            if (!ReadInt(a, w, 64, 16384) || !ReadInt(b, h, 64, 16384)) return fail("screen: expected width and height in pixels");
            r.width = static_cast<int>(w);
            r.height = static_cast<int>(h);
        } else if (k == "result") {
            if (a != "WIN" && a != "LOSE" && a != "PLAY" && a != "WAITING") return fail("result: expected WIN, LOSE, PLAY or WAITING");
            r.result = a;
        } else if (k == "frames") {
            if (!ReadInt(a, frames, 0, 10000000)) return fail("frames: expected a count");
        }
    }
    // The header loop cannot end without a valid "frames" line, so the count lies between 0 and
    // 10000000 here and the -1 is gone.
    r.frames.reserve(static_cast<size_t>(frames));
    eng::Vec2 last(0);
    for (long long i = 0; i < frames; ++i) {
        if (!next()) return fail("the file ends after " + std::to_string(i) + " of " + std::to_string(frames) + " frames");
        std::istringstream words(line);
        std::string held, x, y, extra;
        words >> held >> x >> y >> extra;
        eng::PointerState p;
        p.position = last;
        // Only a released pointer may leave out its position; a bare "1" falls through to the
        // error.
        if (held == "0" && x.empty()) {
            p.held = false; // up where the finger last was
        } else if ((held == "0" || held == "1") && extra.empty() && ReadFloat(x, p.position.x) &&
                   ReadFloat(y, p.position.y)) {
            p.held = held == "1";
        } else {
            return fail("expected \"0\", \"0 X Y\" or \"1 X Y\"");
        }
        last = p.position;
        r.frames.push_back(p);
    }
    // Blank lines after the last frame are tolerated, anything else means that the count in the
    // header is wrong.
    while (next())
        if (line.find_first_not_of(" \t\r") != std::string::npos) return fail("more frames than the header says");
    out = std::move(r);
    return true;
}

bool Replay::Save(const std::string& path, std::string& error) const {
    // Binary mode keeps the line ends as "\n" on every platform.
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << Text();
    // Closing flushes the buffer, so a write that fails only at that point still shows in the
    // check below.
    f.close();
    if (!f) {
        error = path + ": cannot be written";
        return false;
    }
    return true;
}

bool Replay::Load(const std::string& path, Replay& out, std::string& error) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        error = path + ": cannot be read";
        return false;
    }
    std::ostringstream s;
    s << f.rdbuf();
    if (!Parse(s.str(), out, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}
