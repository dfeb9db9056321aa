/*
 * Plays levels with a simulated finger and reports whether they were won. Strokes() turns a plan
 * into world-space routes, Paced() spreads each route over frames, and Session feeds them to the
 * world as pointer states. Run() ties these together: fresh progress, a new world, the strokes,
 * holding to drive, then the result. Check() compares several plans on one level, and Margin()
 * alters the hint route by growing steps until it loses. Progress, preferences and the Instance
 * pointers are shared by the whole process, so runs must follow one another and not overlap.
 */
#include "drawing/LevelBot.h"

#include "drawing/DrawPhysycs.h"
#include "drawing/PointerRay.h"
#include "game/GameManager.h"
#include "game/Replay.h"
#include "levels/LevelManager.h"
#include "levels/LevelPack.h"
#include "objects/Fan.h"
#include "progress/PlayerDataManager.h"
#include "vehicle/Motor.h"

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/prefs/MemoryPreferenceStore.h"
#include "engine/prefs/PreferenceStore.h"
#include "engine/audio/AudioSystem.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderComponents.h"
#include "engine/ui/UiComponents.h"
#include "game/GameComponents.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

// Corner dabs and naive strokes stay this far inside the pad (fraction of its size).
constexpr float PAD_INSET = 0.05f;
constexpr int SETTLE_FRAMES = 10;

// u and v are fractions of the pad's size counted from its centre, so the edges lie at -0.5 and
// 0.5: u = 0.45 on a pad 4 wide is 1.8 to the side.
eng::Vec3 PadPoint(const eng::Transform& pad, float u, float v) {
    const eng::Vec3 s = pad.localScale();
    return pad.position() + pad.rotation() * eng::Vec3(u * s.x, v * s.y, 0);
}

// The route is the children of the pad's first child, in their order. A pad without children gives
// an empty route, which draws nothing.
std::vector<eng::Vec3> HintRoute(const eng::Transform& pad) {
    std::vector<eng::Vec3> points;
    if (pad.childCount() == 0) return points;
    for (eng::Transform* p : pad.child(0).children()) points.push_back(p->position());
    return points;
}

} // namespace

std::vector<eng::Vec3> LevelBot::Paced(const std::vector<eng::Vec3>& route) {
    std::vector<eng::Vec3> out;
    if (route.empty()) return out;
    const float step = LevelBot::FINGER_SPEED * LevelBot::FRAME_TIME;
    out.push_back(route.front());
    for (size_t i = 1; i < route.size(); ++i) {
        const float length = glm::length(route[i] - route[i - 1]);
        // Each leg is cut into equal steps no longer than the finger travels in one frame: a leg
        // of 2.5 steps becomes 3. The minimum of 1 keeps a repeated point as a frame of its own.
        const int n = std::max(1, static_cast<int>(std::ceil(length / step)));
        for (int k = 1; k <= n; ++k) out.push_back(glm::mix(route[i - 1], route[i], static_cast<float>(k) / n));
    }
    return out;
}

namespace {

// The in-memory store becomes current before progress is reset, raised and saved, so these steps
// do not run against the player's own preferences. The title is switched off last, where the reset
// of the statics cannot undo it.
void PrepareProgress(int level) {
    eng::Prefs::setCurrent(std::make_shared<eng::MemoryPreferenceStore>());
    PlayerDataManager::ResetForTests();
    PlayerDataManager& p = PlayerDataManager::Instance();
    while (p.GetCurrentLevel() < level) p.IncrementLevel();
    p.SaveAll();
    GameManager::ResetStaticsForTests();
    GameManager::sShowTitle = false;
}

bool RunOver() {
    const GameManager* g = GameManager::Instance;
    return g && (g->state == GameState::WIN || g->state == GameState::LOSE);
}

} // namespace

// Returns the first of six spots that has no pad under it, since a press on a pad would draw
// instead of drive. On a 1000 by 2000 screen the first try is (500, 1240); if pads cover all six,
// that spot is returned anyway.
eng::Vec2 LevelBot::DrivePixel(eng::World& world, const eng::Camera& camera) {
    const eng::Vec2 size = world.input().screenSize;
    const float candidates[][2] = {{0.5f, 0.62f},  {0.5f, 0.3f},  {0.25f, 0.62f},
                                   {0.75f, 0.62f}, {0.5f, 0.75f}, {0.5f, 0.2f}};
    for (const auto& c : candidates) {
        const eng::Vec2 pixel(c[0] * size.x, c[1] * size.y);
        const auto hits = PointerRay::CastAll(world, camera, pixel);
        const auto onPad = [](const PointerHit& h) { return h.tag == "DrawArea"; };
        if (std::none_of(hits.begin(), hits.end(), onPad)) return pixel;
    }
    return {0.5f * size.x, 0.62f * size.y};
}

namespace {

class Session {
public:
    Session(eng::World& world, bool trace, const std::function<void(eng::World&)>& hook, Replay* record)
        : mWorld(world), mTrace(trace), mHook(hook), mRecord(record) {}

    void Frame(bool held, const eng::Vec2& pixel = {0, 0}) {
        // Noted before the world advances, so a replay holds the input of each frame in order, the
        // settling frames included.
        if (mRecord) mRecord->frames.push_back({held, pixel});
        mWorld.frame(LevelBot::FRAME_TIME, {held, pixel});
        if (mTrace && ++mFrames % 6 == 0) Trace(held);
        if (mHook) mHook(mWorld);
    }
    bool TimedOut() const { return mWorld.time().time >= LevelBot::TIME_LIMIT; }
    void Stroke(const eng::Camera& camera, const std::vector<eng::Vec3>& points) {
        for (const eng::Vec3& p : LevelBot::Paced(points)) {
            if (RunOver() || TimedOut()) return;
            // Projected anew just before each frame, so the finger stays on the route if the
            // camera moves.
            const eng::Vec3 s = camera.worldToScreenPoint(p);
            Frame(true, {s.x, s.y});
        }
        // The release ends the press; without it the next stroke would carry on from this one.
        Frame(false);
    }
    void HoldUntilOver(const eng::Vec2& pixel) {
        while (!RunOver() && !TimedOut()) Frame(true, pixel);
    }

private:
    void Trace(bool held) const {
        const Motor* m = Motor::Instance;
        const GameManager* g = GameManager::Instance;
        if (!m) return;
        const eng::Vec3 p = m->transform().position();
        std::printf("  t %5.1f  held %d  motor (%.2f, %.2f)  run %d ground %d win %d ragdoll %d  state %s\n",
                    mWorld.time().time, held ? 1 : 0, p.x, p.y, m->isRun, m->isOnGround, m->isWin, m->isRagdoll,
                    g ? LevelBot::StateName(g->state) : "-");
    }

    eng::World& mWorld;
    bool mTrace;
    // Held by reference: the function passed in must outlive the session.
    const std::function<void(eng::World&)>& mHook;
    Replay* mRecord;
    long mFrames = 0;
};

} // namespace

// Strokes come out in pad order, so strokes[i] belongs to pads[i], which Run() relies on. The stub
// and the dab serve the first pad only; the other plans give one stroke per pad, possibly empty.
std::vector<std::vector<eng::Vec3>> LevelBot::Strokes(const std::vector<eng::Transform*>& pads, Plan plan) {
    std::vector<std::vector<eng::Vec3>> strokes;
    const float edge = 0.5f - PAD_INSET;
    for (const eng::Transform* pad : pads) {
        switch (plan) {
        case Plan::HintRoute:
        // The route is the same for both plans; Run() stills the fans for the second.
        case Plan::HintNoFans: strokes.push_back(HintRoute(*pad)); break;
        case Plan::Stub:
            if (strokes.empty()) strokes.push_back(Shortened(HintRoute(*pad), STUB));
            break;
        case Plan::HintHigh:
        case Plan::HintLow: {
            const eng::Vec3 slip = pad->up() * (plan == Plan::HintHigh ? SLIP : -SLIP);
            strokes.push_back(HintRoute(*pad));
            for (eng::Vec3& p : strokes.back()) p += slip;
            break;
        }
        case Plan::NaiveStraight: strokes.push_back({PadPoint(*pad, -edge, 0), PadPoint(*pad, edge, 0)}); break;
        case Plan::MinimalDab:
            // The same corner twice makes Paced() hold the finger there for two frames.
            if (strokes.empty()) strokes.push_back({PadPoint(*pad, -edge, -edge), PadPoint(*pad, -edge, -edge)});
            break;
        }
    }
    return strokes;
}

// Keeps the first `length` units of the route. Legs of 2 and 3 cut to 4 keep the first leg and end
// two thirds along the second. A length of 0 leaves just the first point.
std::vector<eng::Vec3> LevelBot::Shortened(const std::vector<eng::Vec3>& route, float length) {
    std::vector<eng::Vec3> out;
    if (route.empty()) return out;
    out.push_back(route.front());
    float left = length;
    for (size_t i = 1; i < route.size() && left > 0; ++i) {
        const float d = glm::length(route[i] - route[i - 1]);
        if (d <= left) {
            out.push_back(route[i]);
            left -= d;
        } else {
            out.push_back(glm::mix(route[i - 1], route[i], left / d));
            left = 0;
        }
    }
    return out;
}

namespace {

// Switches off the wind of every fan of the placed level; true when there was one.
bool StillFans(eng::Transform& level) {
    bool any = false;
    for (Fan* fan : level.gameObject().getComponentsInChildren<Fan>(false)) {
        any = true;
        if (eng::Transform* wind = fan->transform().find("WindArea")) wind->gameObject().setActive(false);
    }
    return any;
}

bool HasFans(eng::Transform& level) { return !level.gameObject().getComponentsInChildren<Fan>(false).empty(); }

} // namespace

LevelBot::Result LevelBot::Play(int level, Plan plan, Replay* record) const { return Run(level, plan, {}, record); }

LevelBot::Result LevelBot::PlayChanged(int level, const Change& change) const {
    return Run(level, Plan::HintRoute, change, nullptr);
}

// Returns the last step at which the raised, lowered and shortened routes all still won, or 0 if
// the first step already loses. If steps 0.1 and 0.2 hold and 0.3 loses, the margin is 0.2. This
// needs MARGIN_STEPS in rising order. `limit` is written only when a change loses, and each trial
// is a whole run.
float LevelBot::Margin(int level, std::string* limit) const {
    float margin = 0;
    for (float step : MARGIN_STEPS) {
        for (const Change& c : {Change{step, 0}, Change{-step, 0}, Change{0, step}})
            if (!PlayChanged(level, c).Won()) {
                if (limit) {
                    char what[48];
                    std::snprintf(what, sizeof what, "%s %.2f", c.trim > 0 ? "cut" : c.rise > 0 ? "raised" : "lowered", step);
                    *limit = what;
                }
                return margin;
            }
        margin = step;
    }
    return margin;
}

LevelBot::Result LevelBot::Run(int level, Plan plan, const Change& change, Replay* record) const {
    Result result;
    if (mTrace) std::printf("  plan %s\n", PlanName(plan));
    // Comes before the scene loads, so the scene starts with the wanted level as the current one.
    PrepareProgress(level);
    eng::World world(mSeed);
    if (!world.loadSceneNow(GameManager::GAME_SCENE)) return result;
    if (record) {
        *record = Replay{};
        record->seed = mSeed;
        // Levels count from 0 here and from 1 in the replay, as in the report line.
        record->level = level + 1;
        record->title = GameManager::sShowTitle;
        record->width = static_cast<int>(world.input().screenSize.x);
        record->height = static_cast<int>(world.input().screenSize.y);
    }
    Session session(world, mTrace, mFrameHook, record);
    // Frames without a press let the scene's objects start before they are looked up below.
    for (int i = 0; i < SETTLE_FRAMES; ++i) session.Frame(false);

    GameManager* game = GameManager::Instance;
    eng::Camera* camera = eng::Camera::main(world);
    const char* missing = !game                  ? "no game controller"
                          : !game->currentPack     ? "no level placed"
                          : !camera                ? "no main camera"
                          : !DrawPhysycs::Instance ? "no drawing controller"
                                                   : nullptr;
    if (missing) {
        eng::Log::warning("levelbot", "level " + std::to_string(level) + ": " + missing + " in the game scene");
        return result;
    }
    result.loaded = true;
    result.level = game->GetLevelIdentity().levelName;
    eng::Transform& placed = game->currentPack->transform();
    result.hasFans = HasFans(placed);
    if (plan == Plan::HintNoFans) StillFans(placed);

    // On a two-phase level the held-back pad is drawn only once the rider has passed the
    // hint marker, as a player who sees its route appear then would.
    const auto pads = game->currentPack->GetPadArea();
    auto strokes = Strokes(pads, plan);
    for (size_t i = 0; i < strokes.size() && i < pads.size(); ++i) {
        auto& stroke = strokes[i];
        if (change.trim > 0 && stroke.size() >= 2) {
            float length = 0;
            for (size_t k = 1; k < stroke.size(); ++k) length += glm::length(stroke[k] - stroke[k - 1]);
            // A route 6 long with a trim of 1.5 keeps 4.5. A trim longer than the route leaves its
            // first point, not an empty stroke.
            stroke = Shortened(stroke, std::max(0.0f, length - change.trim));
        }
        for (eng::Vec3& p : stroke) p += pads[i]->up() * change.rise;
    }
    result.twoPhase = world.find("HelpTrigger") != nullptr;
    std::vector<eng::Vec3> later;
    for (size_t i = 0; i < strokes.size(); ++i) {
        // Kept back for the second phase; the other strokes are drawn at once, before any driving.
        if (result.twoPhase && i < pads.size() && pads[i]->gameObject().name() == SECOND_PHASE_PAD) later = strokes[i];
        else session.Stroke(*camera, strokes[i]);
    }
    // Chosen after the first strokes, with the camera where it stands now.
    const eng::Vec2 drive = LevelBot::DrivePixel(world, *camera);
    if (!later.empty()) {
        // Drives until the rider sets off the help marker; the run ending or the time limit also
        // breaks the wait.
        while (!RunOver() && !session.TimedOut() && !(Motor::Instance && Motor::Instance->IsHelpTriggered()))
            session.Frame(true, drive);
        // The finger must lift first: a driving press that moved onto the pad would keep the motor
        // running while it draws.
        session.Frame(false);
        session.Stroke(*camera, later);
    }
    session.HoldUntilOver(drive);

    result.state = game->state;
    result.gameTime = static_cast<float>(world.time().time);
    if (record) {
        record->levelName = result.level;
        record->result = StateName(result.state);
    }
    result.segments = DrawPhysycs::Instance ? DrawPhysycs::Instance->parDrawed->transform().childCount() : 0;
    return result;
}

// Gives -1 when the game scene does not load and 0 when it has no level manager, so a caller can
// tell the two apart.
int LevelBot::CatalogueSize() const {
    PrepareProgress(0);
    eng::World world(mSeed);
    if (!world.loadSceneNow(GameManager::GAME_SCENE)) return -1;
    if (!LevelManager::Instance) return 0;
    return static_cast<int>(LevelManager::Instance->listLevel.size());
}

const char* LevelBot::PlanName(Plan plan) {
    switch (plan) {
    case Plan::HintRoute: return "hint";
    case Plan::MinimalDab: return "dab";
    case Plan::NaiveStraight: return "straight";
    case Plan::HintHigh: return "high";
    case Plan::HintLow: return "low";
    case Plan::Stub: return "stub";
    case Plan::HintNoFans: return "no fans";
    }
    return "?";
}

const char* LevelBot::StateName(GameState state) {
    switch (state) {
    case GameState::WAITING: return "WAITING";
    case GameState::PLAY: return "PLAY";
    case GameState::WIN: return "WIN";
    case GameState::LOSE: return "LOSE";
    }
    return "?";
}

void LevelBot::RegisterComponents() {
    eng::registerRenderComponents();
    eng::registerPhysicsComponents();
    eng::registerAudioComponents();
    eng::registerUiComponents();
    RegisterGameComponents();
}

// Each plan gets a run of its own in a new world. The run without fans is made only if the hint
// run found some; otherwise noFans keeps its default and Passed() ignores it.
LevelBot::Report LevelBot::Check(int level) const {
    Report r;
    r.number = level;
    r.hint = Play(level, Plan::HintRoute);
    r.dab = Play(level, Plan::MinimalDab);
    r.straight = Play(level, Plan::NaiveStraight);
    r.high = Play(level, Plan::HintHigh);
    r.low = Play(level, Plan::HintLow);
    r.stub = Play(level, Plan::Stub);
    if (r.hint.hasFans) r.noFans = Play(level, Plan::HintNoFans);
    return r;
}

// The hint route must win, also when slipped up or down, while the dab and the stub must not.
// Where there are fans, the same route without wind must not win either. The straight stroke is
// reported but does not count.
bool LevelBot::Report::Passed() const {
    return hint.loaded && hint.Won() && high.Won() && low.Won() && !dab.Won() && !stub.Won() &&
           !(hint.hasFans && noFans.Won());
}

std::string LevelBot::Report::Line() const {
    char line[400];
    // snprintf cuts a line that is too long to fit the buffer instead of writing past it.
    std::snprintf(line, sizeof line,
                  "%-4s level %2d %-22s hint %-4s %5.1fs %4zu segments"
                  " | high %-4s | low %-4s | dab %-4s | stub %-4s | straight %-4s | no fans %-4s",
                  Passed() ? "ok" : "FAIL", number + 1, hint.level.c_str(), StateName(hint.state), hint.gameTime,
                  hint.segments, StateName(high.state), StateName(low.state), StateName(dab.state),
                  StateName(stub.state), StateName(straight.state), hint.hasFans ? StateName(noFans.state) : "-");
    std::string out = line;
    // A negative margin adds nothing to the line, while 0 is a real result and is printed.
    if (margin >= 0) {
        char m[32];
        std::snprintf(m, sizeof m, " | margin %.2f", margin);
        out += m;
        if (!marginLimit.empty()) out += " (" + marginLimit + " loses)";
    }
    return out;
}
