/*
 * Paints the engine's built-in textures from formulas, by name. Most pictures are built from
 * signed distances, which are turned into edge coverage and layered back to front with alpha
 * blending. texture() looks in a cache first, then among pictures being painted in the background,
 * and otherwise paints on the calling thread. paintAhead() is optional and queues every listed
 * name that is neither cached nor already queued. One mutex guards both maps, and texture() does
 * not hold it while painting or waiting.
 */
#include "engine/render/ProceduralArt.h"

#include "engine/core/Log.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace eng::art {
namespace {

using Shape = std::function<Color(float x, float y)>; // x, y in [0, size) pixels, y up

// Gives a soft edge one pixel wide: -0.5 is fully covered, 0 is half covered and 0.5 is empty.
float cover(float d) { return math::clamp01(0.5f - d); } // d: signed distance in pixels

// `half` includes the rounding, so r must not exceed either half side. For half 31 and r 20, the
// point (31, 0) gives q = (20, -11) and a distance of 20 - 20 = 0, right on the edge; the centre
// gives -11 - 20 = -31.
float roundedBox(Vec2 p, Vec2 half, float r) {
    Vec2 q = glm::abs(p) - half + Vec2(r);
    return glm::length(glm::max(q, Vec2(0))) + std::min(std::max(q.x, q.y), 0.0f) - r;
}

// Distance to the nearest point of the line from a to b, with h clamped so that points beyond an
// end measure to that end. The ends must differ, since their squared distance is the divisor.
// Subtracting a number from the result makes a round-ended stroke of that half width.
float segment(Vec2 p, Vec2 a, Vec2 b) {
    Vec2 pa = p - a, ba = b - a;
    float h = math::clamp01(glm::dot(pa, ba) / glm::dot(ba, ba));
    return glm::length(pa - ba * h);
}

float star(Vec2 p, float outer, float inner) {
    // Distance to a five-pointed star polygon (negative inside).
    float best = 1e9f;
    bool inside = false;
    Vec2 prev;
    // Ten corners alternate between outer and inner radius, starting with a tip pointing up. The
    // eleventh step returns to the first corner to close the outline.
    for (int i = 0; i <= 10; ++i) {
        float a = math::kPi / 2 + i * math::kPi / 5;
        float r = (i % 2 == 0) ? outer : inner;
        Vec2 v(std::cos(a) * r, std::sin(a) * r);
        if (i > 0) {
            best = std::min(best, segment(p, prev, v));
            // Even-odd test: each edge crossed by a ray toward +x flips `inside`. The first
            // condition also rules out horizontal edges, so the division never sees equal heights.
            if (((prev.y > p.y) != (v.y > p.y)) && p.x < (v.x - prev.x) * (p.y - prev.y) / (v.y - prev.y) + prev.x)
                inside = !inside;
        }
        prev = v;
    }
    return inside ? -best : best;
}

Color over(const Color& top, const Color& bottom) {
    float a = top.a + bottom.a * (1 - top.a);
    if (a <= 0) return {0, 0, 0, 0};
    auto mix = [&](float t, float b) { return (t * top.a + b * bottom.a * (1 - top.a)) / a; };
    return {mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b), a};
}

Color withAlpha(Color c, float a) {
    c.a *= a;
    return c;
}

std::shared_ptr<Texture> draw(const std::string& name, int w, int h, const Shape& shape,
                              Texture::Wrap wrap = Texture::Wrap::Clamp) {
    auto t = std::make_shared<Texture>(w, h, name);
    t->wrap = wrap;
    // The shape is captured by value, so the painter does not depend on the caller's argument.
    // Sampling at + 0.5 takes each pixel at its centre.
    t->paintWith([shape](Texture& tex) {
        for (int y = 0; y < tex.height(); ++y)
            for (int x = 0; x < tex.width(); ++x) tex.setPixel(x, y, shape(x + 0.5f, y + 0.5f));
    });
    return t;
}

const Color kInk{0.16f, 0.16f, 0.2f, 1};

Color face(Vec2 p, bool happy) {
    const Color skin{1.0f, 0.82f, 0.25f, 1};
    Color c = withAlpha(skin, cover(glm::length(p) - 56));
    c = over(withAlpha(kInk, cover(std::abs(glm::length(p) - 56) - 3)), c);
    for (float ex : {-20.0f, 20.0f}) c = over(withAlpha(kInk, cover(glm::length(p - Vec2(ex, 16)) - 7)), c);
    // Mouth: an arc below the eyes, curving up for happy, down for sad.
    Vec2 centre = happy ? Vec2(0, 4) : Vec2(0, -46);
    float r = 30;
    Vec2 q = p - centre;
    bool lower = happy ? q.y < -8 : q.y > 8;
    // The huge distance makes cover() return 0, which cuts off the unwanted part of the circle.
    float arc = lower ? std::abs(glm::length(q) - r) - 3.5f : 1e9f;
    return over(withAlpha(kInk, cover(arc)), c);
}

// Joins the parts by taking the smallest distance. Finger and cuff span y from 60 down to -61;
// with the 3 pixel outline that hand() adds outside, this just fits the 128 pixel square.
float handShape(Vec2 p) {
    float finger = roundedBox(p - Vec2(-8, 24), Vec2(11, 36), 11);
    float palm = roundedBox(p - Vec2(4, -14), Vec2(30, 26), 14);
    float thumb = roundedBox(p - Vec2(-30, -8), Vec2(10, 18), 10);
    float cuff = roundedBox(p - Vec2(4, -51), Vec2(28, 10), 4);
    return std::min(std::min(finger, palm), std::min(thumb, cuff));
}

Color hand(Vec2 p) {
    // A pointing hand filling its square: one raised finger, the folded fingers' creases,
    // a thumb and a cuff; white with a dark outline and a soft shadow, so it reads on the
    // white pads as well as on the sky.
    float body = handShape(p);
    // Shifted right and down, since y points up. Its strength falls from 0.3 at 4 pixels inside
    // the shape to 0 at 4 pixels outside.
    float shadow = handShape(p - Vec2(5, -5));
    Color c = withAlpha(kInk, 0.3f * math::clamp01((4 - shadow) / 8));
    c = over(withAlpha(Color(1, 1, 1, 1), cover(body)), c);
    for (float x : {10.0f, 22.0f})
        c = over(withAlpha(kInk, 0.6f * cover(segment(p, Vec2(x, 0), Vec2(x, -14)) - 1.5f)), c);
    // Must match the cuff in handShape(), or the blue fill drifts away from the outline. Adding
    // 1.5 below shrinks the fill by that many pixels.
    float cuff = roundedBox(p - Vec2(4, -51), Vec2(28, 10), 4);
    c = over(withAlpha(Color(0.3f, 0.55f, 0.95f, 1), cover(cuff + 1.5f)), c);
    return over(withAlpha(kInk, cover(std::abs(body) - 3)), c);
}

// Sound switch icons, as signed distances in a 128-pixel square centred on 0.
float noteIcon(Vec2 p) {
    // Two beamed eighth notes.
    auto head = [&](Vec2 c) {
        Vec2 q = p - c;
        q = Vec2(q.x * 0.8f + q.y * 0.6f, -q.x * 0.6f + q.y * 0.8f); // tilted oval
        // An oval scaled to a unit circle and back by its short radius. The distance is zero on
        // the edge but only approximate away from it, which is enough for cover().
        return (glm::length(Vec2(q.x / 13, q.y / 9.5f)) - 1) * 9.5f;
    };
    float heads = std::min(head(Vec2(-18, -20)), head(Vec2(20, -12)));
    float stems = std::min(roundedBox(p - Vec2(-7, 4), Vec2(3, 24), 1), roundedBox(p - Vec2(31, 12), Vec2(3, 24), 1));
    // The beam's ends are the tops of the two stems, 4 + 24 = 28 and 12 + 24 = 36, so moving a
    // stem means moving the beam.
    float beam = segment(p, Vec2(-7, 28), Vec2(31, 36)) - 6;
    return std::min(std::min(heads, stems), beam);
}

float speakerIcon(Vec2 p) {
    float box = roundedBox(p - Vec2(-26, 0), Vec2(10, 12), 2);
    // Cone: a trapezoid widening to the right.
    Vec2 q = p - Vec2(-6, 0);
    // Half the height grows with x, from 2 at the left end (q.x = -10) to 26 at the right end (q.x
    // = 10).
    float cone = std::max(std::max(-q.x - 10, q.x - 10), std::abs(q.y) - (14 + q.x * 1.2f));
    float waves = 1e9f;
    for (float r : {24.0f, 38.0f}) {
        Vec2 w = p - Vec2(2, 0);
        float arc = std::abs(glm::length(w) - r) - 3.5f;
        if (w.x < std::abs(w.y) * 0.9f) arc = 1e9f; // keep the right-facing part
        waves = std::min(waves, arc);
    }
    return std::min(std::min(box, cone), waves);
}

Color soundSwitch(Vec2 p, float icon, bool on) {
    float disc = glm::length(p) - 60;
    if (on) {
        Color c = withAlpha(Color(1, 0.6f, 0.15f, 1), cover(disc));
        return over(withAlpha(Color(1, 1, 1, 1), cover(icon)), c);
    }
    Color c = withAlpha(Color(0.8f, 0.82f, 0.88f, 1), cover(disc));
    c = over(withAlpha(withAlpha(kInk, 0.55f), cover(icon)), c);
    // The "off" slash, with a rim of the disc colour so it reads over the icon.
    float slash = segment(p, Vec2(-36, 36), Vec2(36, -36));
    c = over(withAlpha(Color(0.8f, 0.82f, 0.88f, 1), cover(slash - 9)), c);
    return over(withAlpha(Color(0.86f, 0.18f, 0.15f, 1), cover(slash - 5)), c);
}

Color arrow(Vec2 p) {
    float shaft = roundedBox(p - Vec2(-14, 0), Vec2(30, 10), 4);
    // Head: a triangle pointing right.
    Vec2 q = p - Vec2(16, 0);
    // The slanted sides use the unit normal (0.6, 0.8), so the result stays in pixels as cover()
    // expects. At the back edge, q.x = -2, the head is about 26.5 pixels high on either side.
    float head = std::max(std::abs(q.y) * 0.8f + q.x * 0.6f - 20, -q.x - 2);
    return withAlpha(Color(1, 1, 1, 1), cover(std::min(shaft, head)));
}

// A shield with a tick cut out of it (privacy, consent), 4 x 4 samples a pixel.
Color shield(Vec2 p) {
    auto inside = [](Vec2 q) {
        if (q.y > 52 || q.y < -58) return false;
        // Below y = 8 the width follows a square root, from 46 at y = 8 through about 32.5 at y =
        // -25 to 0 at y = -58, which rounds the bottom.
        float half = q.y >= 8 ? 46.0f : 46.0f * std::sqrt(std::max(0.0f, (q.y + 58) / 66));
        if (q.y > 40) half -= 12 - std::sqrt(std::max(0.0f, 144 - (q.y - 40) * (q.y - 40))); // rounded top corners
        bool tick = segment(q, Vec2(-20, -2), Vec2(-6, -16)) < 7 || segment(q, Vec2(-6, -16), Vec2(22, 18)) < 7;
        return std::abs(q.x) < half && !tick;
    };
    float a = 0;
    // The inside test only says yes or no, so the soft edge comes from averaging. Samples sit
    // 0.125 and 0.375 pixels either side of the centre, and each adds 1/16 of the alpha.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) a += inside(p + Vec2((i - 1.5f) / 4, (j - 1.5f) / 4)) ? 1.0f / 16 : 0;
    return withAlpha(Color(1, 1, 1, 1), a);
}

Color coin(Vec2 p) {
    float d = glm::length(p);
    Color c = withAlpha(Color(0.86f, 0.6f, 0.08f, 1), cover(d - 60));
    c = over(withAlpha(Color(1.0f, 0.8f, 0.18f, 1), cover(d - 50)), c);
    c = over(withAlpha(Color(0.95f, 0.68f, 0.1f, 1), cover(star(p, 30, 13))), c);
    return c;
}

// Paints afresh on each call and gives null for an unknown name; caching is left to texture(). It
// runs on several threads at once, so the painters must not share changeable state.
std::shared_ptr<Texture> make(const std::string& name) {
    if (name == "white") return draw(name, 4, 4, [](float, float) { return Color(1, 1, 1, 1); });
    if (name == "panel" || name == "button" || name == "pad")
        return draw(name, 64, 64, [name](float x, float y) {
            float d = roundedBox(Vec2(x, y) - Vec2(32), Vec2(31), 20);
            Color fill = withAlpha(Color(1, 1, 1, 1), cover(d));
            if (name == "panel") return fill;
            // A thin soft border a shade darker, so a white panel reads on white.
            float border = cover(std::abs(d + 2.5f) - 1.5f) * (name == "pad" ? 0.35f : 0.2f);
            return over(withAlpha(Color(0.55f, 0.58f, 0.65f, 1), border), fill);
        });
    if (name == "circle")
        return draw(name, 128, 128, [](float x, float y) {
            return withAlpha(Color(1, 1, 1, 1), cover(glm::length(Vec2(x, y) - Vec2(64)) - 62));
        });
    if (name == "ring")
        return draw(name, 128, 128, [](float x, float y) {
            return withAlpha(Color(1, 1, 1, 1), cover(std::abs(glm::length(Vec2(x, y) - Vec2(64)) - 52) - 10));
        });
    if (name == "glow" || name == "particle")
        return draw(name, 64, 64, [](float x, float y) {
            float d = glm::length(Vec2(x, y) - Vec2(32)) / 32;
            float a = math::clamp01(1 - d);
            return withAlpha(Color(1, 1, 1, 1), a * a);
        });
    if (name == "star")
        return draw(name, 128, 128, [](float x, float y) {
            return withAlpha(Color(1, 1, 1, 1), cover(star(Vec2(x, y) - Vec2(64), 62, 26)));
        });
    if (name == "coin") return draw(name, 128, 128, [](float x, float y) { return coin(Vec2(x, y) - Vec2(64)); });
    if (name == "shield")
        return draw(name, 128, 128, [](float x, float y) { return shield(Vec2(x, y) - Vec2(64)); });
    if (name == "face_happy" || name == "face_sad")
        return draw(name, 128, 128,
                    [name](float x, float y) { return face(Vec2(x, y) - Vec2(64), name == "face_happy"); });
    if (name == "hand") return draw(name, 128, 128, [](float x, float y) { return hand(Vec2(x, y) - Vec2(64)); });
    if (name == "music_on" || name == "music_off" || name == "sound_on" || name == "sound_off")
        return draw(name, 128, 128, [name](float x, float y) {
            Vec2 p = Vec2(x, y) - Vec2(64);
            float icon = name.starts_with("music") ? noteIcon(p) : speakerIcon(p);
            return soundSwitch(p, icon, name.ends_with("_on"));
        });
    if (name == "arrow") return draw(name, 96, 64, [](float x, float y) { return arrow(Vec2(x, y) - Vec2(48, 32)); });
    if (name == "sky")
        return draw(name, 4, 128, [](float, float y) {
            float t = y / 128;
            return Color(math::lerp(0.78f, 0.45f, t), math::lerp(0.9f, 0.72f, t), math::lerp(0.98f, 0.96f, t), 1);
        });
    if (name == "wind")
        return draw(name, 64, 128, [](float x, float y) {
            // Streaks and a chevron pointing along v over a faint tint of the column; the
            // texture repeats, so everything wraps seamlessly.
            float a = 0.14f;
            for (float col : {10.0f, 30.0f, 50.0f}) {
                // Offsets of 23, 69 and 115 rows stagger the three columns. Each streak takes 56
                // of the 128 rows and fades to nothing at both ends, so the wrap shows no cut.
                float phase = std::fmod(y + col * 2.3f, 128.0f);
                float len = phase < 56 ? std::sin(phase / 56 * math::kPi) : 0;
                a = std::max(a, cover(std::abs(x - col) - 2.5f) * std::sqrt(len));
            }
            float cy = std::fmod(y + 64.0f, 128.0f) - 64.0f; // chevron tip near v = 0.5 of the tile
            // The centre line is cy = 8 - 0.7 * |x - 32|: the tip is at y = 8 and the arms, 20
            // pixels out, reach cy = -6, which is row 122 of the tile. The wrapped cy keeps the
            // shape whole across that seam.
            float chevron = std::abs(cy + std::abs(x - 32) * 0.7f - 8) - 3.0f;
            if (std::abs(x - 32) < 20) a = std::max(a, cover(chevron));
            return withAlpha(Color(1, 1, 1, 1), a);
        }, Texture::Wrap::Repeat);
    if (name == "stripes")
        return draw(name, 64, 64, [](float x, float y) {
            // The period of 32 divides the 64 pixel tile, so the diagonals continue across the
            // repeat; another period must divide it as well.
            bool red = std::fmod(x + y, 32.0f) < 16;
            return red ? Color(0.9f, 0.15f, 0.12f, 1) : Color(0.98f, 0.95f, 0.9f, 1);
        }, Texture::Wrap::Repeat);
    if (name == "checker")
        return draw(name, 64, 64, [](float x, float y) {
            bool dark = (static_cast<int>(x / 16) + static_cast<int>(y / 16)) % 2 == 0;
            return dark ? Color(0.1f, 0.1f, 0.12f, 1) : Color(1, 1, 1, 1);
        }, Texture::Wrap::Repeat);
    if (name == "flash")
        return draw(name, 64, 64, [](float x, float y) {
            // A full bright disc that fades only near its rim: reads even over white.
            float d = glm::length(Vec2(x, y) - Vec2(32)) / 32;
            // The power below 1 holds the middle bright: alpha is still about 0.84 at half the
            // radius and about 0.37 at nine tenths.
            return withAlpha(Color(1, 1, 1, 1), std::pow(math::clamp01(1 - d * d), 0.6f));
        });
    if (name == "confetti")
        return draw(name, 32, 16, [](float x, float y) {
            return withAlpha(Color(1, 1, 1, 1), cover(roundedBox(Vec2(x, y) - Vec2(16, 8), Vec2(15, 7), 2)));
        });
    if (name == "shadow")
        return draw(name, 128, 64, [](float x, float y) {
            // The lower half of a soft ellipse whose centre line is the top edge: placed with
            // that edge on a line, it darkens the face below it and nothing above.
            Vec2 q((x - 64) / 64, (64 - y) / 64);
            float a = math::clamp01(1 - glm::length(q));
            return withAlpha(Color(0, 0, 0, 1), a * std::sqrt(a));
        });
    if (name == "dots")
        return draw(name, 32, 32, [](float x, float y) {
            return withAlpha(Color(1, 1, 1, 1), cover(glm::length(Vec2(x, y) - Vec2(16)) - 8));
        }, Texture::Wrap::Repeat);
    return nullptr;
}

} // namespace

// The work list of paintAhead(). A picture that make() knows but this list lacks still works
// through texture(), painted on first request.
const std::vector<std::string>& names() {
    static const std::vector<std::string> list = {"white", "panel", "button", "pad", "circle", "ring",
                                                  "glow", "particle", "star", "coin", "face_happy", "face_sad",
                                                  "hand", "arrow", "sky", "wind", "stripes", "checker", "dots",
                                                  "confetti", "shadow", "flash", "shield", "music_on", "music_off", "sound_on", "sound_off"};
    return list;
}

namespace {
std::mutex gMutex;
std::map<std::string, std::shared_ptr<Texture>> gCache;
// Pictures promised by paintAhead() but not yet collected. texture() moves a name from here to
// gCache once it has the result.
std::map<std::string, std::shared_future<std::shared_ptr<Texture>>> gAhead;
} // namespace

void paintAhead() {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    return; // no threads in this build: texture() paints each when asked
#endif
    using Made = std::promise<std::shared_ptr<Texture>>;
    auto jobs = std::make_shared<std::vector<std::pair<std::string, Made>>>();
    const std::vector<std::string>& all = names();
    // Made after the list of names, so it goes first at exit: nothing is still painting then.
    static std::vector<std::future<void>> painters;
    // Held to the end of the function, including the fallback that paints right here. make() must
    // therefore never call texture(), which would lock the same mutex again.
    std::lock_guard<std::mutex> lock(gMutex);
    for (const std::string& name : all) {
        if (gCache.count(name) || gAhead.count(name)) continue;
        // The job list is filled completely before any thread starts, because painters read it
        // without a lock and growing it would move the promises.
        jobs->emplace_back(name, Made());
        gAhead[name] = jobs->back().second.get_future().share();
    }
    if (jobs->empty()) return;
    // Copies of this function share one counter through the pointer, so each job is taken by
    // exactly one painter however many threads run.
    auto paint = [jobs, next = std::make_shared<std::atomic<size_t>>(0)] {
        for (size_t i; (i = (*next)++) < jobs->size();) {
            auto& [name, made] = (*jobs)[i];
            try {
                made.set_value(make(name));
            } catch (...) {
                // Passes the failure on to whoever waits in texture(); get() rethrows it there.
                made.set_exception(std::current_exception());
            }
        }
    };
    // A quarter of the hardware threads, between 1 and 4: 8 gives 2 and 32 gives 4. An unknown
    // count is reported as 0 and gives 1.
    const unsigned threads = std::clamp(std::thread::hardware_concurrency() / 4, 1u, 4u);
    for (unsigned i = 0; i < threads; ++i) {
        try {
            painters.push_back(std::async(std::launch::async, paint));
        } catch (const std::system_error&) {
            // If one thread has started and a later one cannot, those running take the remaining
            // jobs off the shared counter.
            break;
        }
    }
    if (painters.empty()) paint(); // no thread to be had: painted here, as texture() would
}

std::shared_ptr<Texture> texture(const std::string& name) {
    std::shared_future<std::shared_ptr<Texture>> ahead;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        if (auto it = gCache.find(name); it != gCache.end()) return it->second;
        if (auto it = gAhead.find(name); it != gAhead.end()) ahead = it->second;
    }
    // Done without the lock, so a slow picture does not hold up requests for others.
    auto t = ahead.valid() ? ahead.get() : make(name);
    std::lock_guard<std::mutex> lock(gMutex);
    // Two threads may paint the same name at once. emplace keeps the first result and both callers
    // return that one, so a name always stands for a single texture.
    auto [it, added] = gCache.emplace(name, t);
    if (added) {
        gAhead.erase(name);
        // The null result stays in the cache, so an unknown name is not tried again on later
        // calls.
        if (!t) Log::warningOnce("render", "art:" + name, "no procedural texture named \"" + name + "\"");
    }
    return it->second;
}

// 24 pixels clear the 1 pixel margin and the 20 pixel corner radius that make() gives these three,
// so a change to that radius must be checked against this number.
float sliceBorder(const std::string& name) { return (name == "panel" || name == "button" || name == "pad") ? 24 : 0; }

} // namespace eng::art
