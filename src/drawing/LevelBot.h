// LevelBot: plays a level of the catalogue headless through the real input path, the
// way a player's finger would: it draws on every pad, then holds a press off the pads
// until the run is won or lost, or a time limit passes. Used by the level-checking
// program and its test to prove that every level is won by its hint route, also when
// drawn a little off, and not by a dab.
#pragma once

#include "game/GameState.h"

#include "engine/math/Math.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct Replay;

namespace eng {
class Camera;
class World;
class Transform;
} // namespace eng

class LevelBot {
public:
    enum class Plan {
        HintRoute,     // each pad's hint route, point to point
        MinimalDab,    // one short press at the first pad's corner
        NaiveStraight, // a straight stroke across the middle of each pad
        HintHigh,      // the hint route drawn a finger's slip above itself
        HintLow,       // and below itself
        Stub,          // only the first STUB world units of the first pad's route
        HintNoFans,    // the hint route with every fan's wind switched off
    };

    static constexpr float SLIP = 0.15f; // world units a hand-drawn route strays
    static constexpr float STUB = 1.4f;  // about 50 pixels of a 540 by 960 screen
    // The pad whose route a two-phase hint shows after the hint marker; the bot draws it then.
    static constexpr const char* SECOND_PHASE_PAD = "PadCast (1)";

    struct Result {
        std::string level;        // the template's name, as the level identity reports it
        GameState state = GameState::WAITING;
        float gameTime = 0;       // scaled seconds from the scene load
        size_t segments = 0;      // road segments placed
        bool loaded = false;      // false when the scene or level could not be set up
        bool hasFans = false;     // the level holds a fan
        bool twoPhase = false;    // the level has a hint marker and a second-phase pad
        bool Won() const { return state == GameState::WIN; }
    };

    static constexpr float FINGER_SPEED = 6.0f;   // world units per second along a stroke
    static constexpr float TIME_LIMIT = 60.0f;    // game seconds
    static constexpr float FRAME_TIME = 1.0f / 60.0f;

    // One level checked with every plan.
    struct Report {
        int number = 0;
        Result hint, dab, straight, high, low, stub, noFans;
        float margin = -1; // world units (see Margin); below 0 when not measured
        std::string marginLimit;
        // The hint route wins, also drawn a slip high or low; neither the dab nor the stub
        // wins; a level with fans is not won with their wind off.
        bool Passed() const;
        std::string Line() const;
    };

    explicit LevelBot(uint64_t seed = 1) : mSeed(seed) {}
    // Prints the vehicle's position and the run state ten times per game second (level authoring).
    void SetTrace(bool trace) { mTrace = trace; }
    // Called after every frame of a run (pictures, probes); empty: nothing.
    void SetFrameHook(std::function<void(eng::World&)> hook) { mFrameHook = std::move(hook); }

    // Every component type the game scene and the levels use (engine and game).
    static void RegisterComponents();

    Report Check(int level) const;

    // Plays level number `level` (zero-based, as the progress store counts); with `record`,
    // keeps the run's input and outcome there as a replay.
    Result Play(int level, Plan plan, Replay* record = nullptr) const;

    // The hint route moved by `rise` world units along each pad's up and cut `trim` world
    // units short at its end.
    struct Change {
        float rise = 0, trim = 0;
    };
    Result PlayChanged(int level, const Change& change) const;
    // Steps of the margin search, in world units.
    static constexpr float MARGIN_STEPS[] = {0.05f, 0.1f, 0.15f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.8f, 1.0f};
    // How far the hint route can be moved up and down and cut short and still win: the
    // largest step up to which every such change wins; 0 when even the smallest loses.
    // `limit`, when given, says which change lost first ("raised 0.30", "cut 0.40").
    float Margin(int level, std::string* limit = nullptr) const;
    // How many templates the catalogue of the game scene holds; -1 when the scene cannot load.
    int CatalogueSize() const;

    static const char* PlanName(Plan plan);
    static const char* StateName(GameState state);

    // A screen point whose ray meets no pad, away from the edges and buttons: where to hold to drive.
    static eng::Vec2 DrivePixel(eng::World& world, const eng::Camera& camera);
    // Points along a stroke, one per frame at the finger's pace.
    static std::vector<eng::Vec3> Paced(const std::vector<eng::Vec3>& route);
    // The pointer path of a plan over the given pads, in world points, one stroke per pad.
    static std::vector<std::vector<eng::Vec3>> Strokes(const std::vector<eng::Transform*>& pads, Plan plan);
    // The route cut to its first `length` world units.
    static std::vector<eng::Vec3> Shortened(const std::vector<eng::Vec3>& route, float length);

private:
    Result Run(int level, Plan plan, const Change& change, Replay* record) const;

    uint64_t mSeed;
    bool mTrace = false;
    std::function<void(eng::World&)> mFrameHook;
};
