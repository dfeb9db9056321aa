// A fixture for tests that look at the game's own picture: the game scene on a level,
// drawn offscreen (SDL_VIDEODRIVER=offscreen) at a chosen size, with pixel reads.
// Fixtures built on it carry "Gpu" in their names (see CMakeLists.txt).
#pragma once

#include "drawing/LevelBot.h"
#include "game/GameManager.h"
#include "progress/PlayerDataManager.h"

#include "engine/audio/AudioEngine.h"
#include "engine/core/Resources.h"
#include "engine/core/World.h"
#include "engine/platform/Platform.h"
#include "engine/prefs/MemoryPreferenceStore.h"
#include "engine/prefs/PreferenceStore.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

// Opens the game scene on a chosen level in a hidden window, steps it in fixed time and reads the
// picture back as colours. Open comes first and must return true, because it sets the world and
// renderer that Frames, Read and Screen use. At and AtWorld look at the copy made by the last
// Read, so after Frames a new Read is needed to see the change. TearDown drops the world before it
// puts back the asset root and preferences.
class GameSceneGpu : public ::testing::Test {
protected:
    struct Rgb {
        int r = 0, g = 0, b = 0;
        // The largest difference in one channel: {10, 20, 30} against {12, 15, 30} gives 5.
        int distance(const Rgb& o) const { return std::max({std::abs(r - o.r), std::abs(g - o.g), std::abs(b - o.b)}); }
    };

    void TearDown() override {
        mWorld.reset();
        eng::Resources::setRoot("assets");
        eng::Prefs::setCurrent(mPreviousPrefs);
        PlayerDataManager::ResetForTests();
        GameManager::ResetStaticsForTests();
    }

    // The game scene on `level` (zero-based) in a window of w x h; false: no GL here.
    bool Open(int level, int w = 540, int h = 960) {
        // Overwrites a driver already set in the environment, and must run before the platform
        // opens, when SDL picks its video driver.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        eng::Resources::setRoot(PADRIDE_ASSET_DIR);
        LevelBot::RegisterComponents();
        eng::AudioEngine::startHeadless();
        eng::PlatformOptions o;
        o.hidden = true;
        o.vsync = false;
        o.width = w;
        o.height = h;
        if (!mPlatform.open(o) || !mPlatform.hasGl()) return false;
        // The memory store goes in before the player data is reset and levelled up, so SaveAll
        // writes to it.
        mPreviousPrefs = eng::Prefs::setCurrent(std::make_shared<eng::MemoryPreferenceStore>());
        PlayerDataManager::ResetForTests();
        PlayerDataManager& p = PlayerDataManager::Instance();
        while (p.GetCurrentLevel() < level) p.IncrementLevel();
        p.SaveAll();
        GameManager::ResetStaticsForTests();
        GameManager::sShowTitle = false;
        mWorld = std::make_unique<eng::World>(1);
        mRenderer = eng::RenderSystem::install(*mWorld);
        if (!mRenderer) return false;
        const eng::Viewport v = mPlatform.viewport();
        const eng::Vec2 d = mPlatform.drawableSize();
        mRenderer->setViewport(static_cast<int>(d.x), static_cast<int>(d.y), v.x, v.y, v.width, v.height);
        mWorld->input().screenSize = eng::Vec2(v.width, v.height);
        return mWorld->loadSceneNow(GameManager::GAME_SCENE);
    }

    void Frames(int n, bool held = false, eng::Vec2 pixel = {0, 0}) {
        for (int i = 0; i < n; ++i) mWorld->frame(LevelBot::FRAME_TIME, {held, pixel});
    }
    // A failed ASSERT here returns from Read, not from the test that called it.
    void Read() {
        mRenderer->finish();
        ASSERT_TRUE(mRenderer->readPixels(mPixels, mWidth, mHeight));
    }
    // Pixels of the game's area, origin bottom-left; outside reads black.
    Rgb At(int x, int y) const {
        // Before the first Read the size is 0 x 0, so this also returns black then.
        if (x < 0 || y < 0 || x >= mWidth || y >= mHeight) return {};
        // Four bytes a pixel, the fourth dropped: x 10, y 2 at width 540 starts at byte 4360.
        const uint8_t* p = &mPixels[(static_cast<size_t>(y) * mWidth + x) * 4];
        return {p[0], p[1], p[2]};
    }
    eng::Vec3 Screen(const eng::Vec3& worldPoint) const {
        return eng::Camera::main(*mWorld)->worldToScreenPoint(worldPoint);
    }
    Rgb AtWorld(const eng::Vec3& worldPoint) const {
        const eng::Vec3 s = Screen(worldPoint);
        return At(static_cast<int>(s.x), static_cast<int>(s.y));
    }

    eng::Platform mPlatform;
    std::unique_ptr<eng::World> mWorld;
    eng::RenderSystem* mRenderer = nullptr;
    std::vector<uint8_t> mPixels;
    int mWidth = 0, mHeight = 0;

private:
    std::shared_ptr<eng::PreferenceStore> mPreviousPrefs;
};
