#include "drawing/AutoPlayer.h"

#include "drawing/LevelBot.h"
#include "game/GameManager.h"
#include "levels/LevelPack.h"
#include "services/ExternalManager.h"

#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiSystem.h"

namespace {
constexpr double TITLE_WAIT = 2.4;   // the dark start screen lasts up to 2 s
constexpr double SETTLE_WAIT = 0.8;  // the title's camera move takes 0.4 s
constexpr double RESULT_WAIT = 4.5;  // the result screen's buttons appear within 3.2 s
constexpr float DRIVE_LIMIT = 60.0f; // game seconds of holding before giving up
constexpr double AD_RETRY = 0.5;     // how often to look for a full-screen ad's close button
} // namespace

double AutoPlayer::Elapsed(const eng::World& world) const { return world.time().unscaledTime - mPhaseStart; }

void AutoPlayer::BeginScene(eng::World& world) {
    mSceneLoad = world.sceneLoadCount();
    mPhase = Phase::Start;
    mPhaseStart = world.time().unscaledTime;
    mQueue.clear();
}

// A press and release where the named button takes presses; false when it takes none.
bool AutoPlayer::QueueClick(eng::World& world, const char* button) {
    eng::UiSystem& ui = eng::UiSystem::of(world);
    const eng::Vec2 size = world.input().screenSize;
    for (float y = 4; y < size.y; y += 8)
        for (float x = 4; x < size.x; x += 8)
            if (eng::Selectable* s = ui.hit({x, y}); s && s->gameObject().name() == button) {
                mQueue.push_back({true, {x, y}});
                mQueue.push_back({true, {x, y}});
                mQueue.push_back({false, {x, y}});
                return true;
            }
    return false;
}

void AutoPlayer::QueueStrokes(eng::World& world) {
    GameManager* game = GameManager::Instance;
    eng::Camera* camera = eng::Camera::main(world);
    if (!game || !game->currentPack || !camera) return;
    for (const auto& stroke : LevelBot::Strokes(game->currentPack->GetPadArea(), LevelBot::Plan::HintRoute)) {
        for (const eng::Vec3& p : LevelBot::Paced(stroke)) {
            const eng::Vec3 s = camera->worldToScreenPoint(p);
            mQueue.push_back({true, {s.x, s.y}});
        }
        mQueue.push_back({false, mQueue.empty() ? eng::Vec2(0) : mQueue.back().position});
    }
    mDrivePixel = LevelBot::DrivePixel(world, *camera);
}

eng::PointerState AutoPlayer::Next(eng::World& world) {
    if (world.sceneLoadCount() != mSceneLoad) BeginScene(world);
    if (!mQueue.empty()) {
        eng::PointerState p = mQueue.front();
        mQueue.pop_front();
        return p;
    }
    // An advertisement covers the game and takes every press: close it once it lets us,
    // then start the level's phase again from a settled screen.
    if (ExternalManager::Instance().IsShowingFullscreenAd()) {
        if (Elapsed(world) > AD_RETRY) {
            QueueClick(world, "ButtonClose");
            mPhaseStart = world.time().unscaledTime;
        }
        if (mPhase == Phase::Drive) mPhase = Phase::Start;
        return {};
    }
    const GameManager* game = GameManager::Instance;
    if (!game) return {};
    const bool over = game->state == GameState::WIN || game->state == GameState::LOSE;
    switch (mPhase) {
    case Phase::Start:
        if (GameManager::sShowTitle) {
            if (Elapsed(world) > TITLE_WAIT) {
                QueueClick(world, "ButtonPlay");
                mPhaseStart = world.time().unscaledTime; // the settle wait counts from the press
            }
            return {};
        }
        if (Elapsed(world) < SETTLE_WAIT) return {};
        QueueStrokes(world);
        mPhase = Phase::Drive;
        mPhaseStart = world.time().unscaledTime;
        return {};
    case Phase::Drive:
        if (!over && Elapsed(world) < DRIVE_LIMIT) return {true, mDrivePixel};
        mPhase = Phase::Result;
        mPhaseStart = world.time().unscaledTime;
        return {false, mDrivePixel};
    case Phase::Result:
        if (Elapsed(world) < RESULT_WAIT) return {};
        for (const char* button : {"ButtonContinue", "ButtonNext", "ButtonRetryCircle", "ButtonRetry"})
            if (QueueClick(world, button)) break;
        mPhaseStart = world.time().unscaledTime; // try again later if nothing took the press
        return {};
    }
    return {};
}
