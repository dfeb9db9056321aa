// Contact sheet: plays every level's hint route with the level bot on the platform's GL
// context (SDL_VIDEODRIVER=offscreen where there is no display) and saves one PNG with,
// for each level, its first frame beside the frame at which the hint route reaches the goal, in a
// grid. The caption at the top of each first frame is replaced by the level's number,
// name and difficulty, so the sheet reads on its own.
//
//   padride_contact_sheet [--out FILE] [--columns N] [--scale S] [--assets DIR]
#include "drawing/LevelBot.h"
#include "game/GameManager.h"
#include "game/GameState.h"
#include "levels/LevelPack.h"
#include "vehicle/Motor.h"

#include "engine/audio/AudioEngine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/World.h"
#include "engine/platform/Platform.h"
#include "engine/render/ImageFile.h"
#include "engine/render/RenderSystem.h"
#include "engine/ui/Text.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Options {
    std::string out = "contact-sheet.png";
    int columns = 5;
    int scale = 3; // each frame drawn at 1/scale of the 540 by 960 screen
    std::string assets = PADRIDE_ASSET_DIR;
};

bool Parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) return false;
        const std::string v = argv[++i];
        if (a == "--out") o.out = v;
        else if (a == "--columns") o.columns = std::atoi(v.c_str());
        else if (a == "--scale") o.scale = std::atoi(v.c_str());
        else if (a == "--assets") o.assets = v;
        else return false;
    }
    return o.columns > 0 && o.scale > 0;
}

struct Frame {
    std::vector<uint8_t> rgba; // rows bottom to top
    int width = 0, height = 0;
};

// The sheet, rows bottom to top like GL's pixels; a frame is pasted box-filtered down.
class Sheet {
public:
    Sheet(int width, int height) : mWidth(width), mHeight(height), mRgba(static_cast<size_t>(width) * height * 4, 40) {
        for (size_t i = 3; i < mRgba.size(); i += 4) mRgba[i] = 255;
    }
    // Pastes `f` shrunk by `scale` with its top-left corner at (x, y) from the sheet's top-left.
    void Paste(const Frame& f, int scale, int x, int y) {
        const int w = f.width / scale, h = f.height / scale;
        for (int row = 0; row < h; ++row)
            for (int col = 0; col < w; ++col) {
                int sum[4] = {0, 0, 0, 0};
                for (int dy = 0; dy < scale; ++dy)
                    for (int dx = 0; dx < scale; ++dx) {
                        // Source rows run bottom to top: the top row of the picture is the last.
                        const int sy = f.height - 1 - (row * scale + dy), sx = col * scale + dx;
                        const size_t s = (static_cast<size_t>(sy) * f.width + sx) * 4;
                        for (int c = 0; c < 4; ++c) sum[c] += f.rgba[s + c];
                    }
                const int ty = mHeight - 1 - (y + row), tx = x + col;
                if (tx < 0 || ty < 0 || tx >= mWidth || ty >= mHeight) continue;
                const size_t t = (static_cast<size_t>(ty) * mWidth + tx) * 4;
                for (int c = 0; c < 3; ++c) mRgba[t + c] = static_cast<uint8_t>(sum[c] / (scale * scale));
                mRgba[t + 3] = 255;
            }
    }
    bool Save(const std::string& path) const { return eng::writePng(path, mWidth, mHeight, mRgba); }

private:
    int mWidth, mHeight;
    std::vector<uint8_t> mRgba;
};

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!Parse(argc, argv, options)) {
        std::fputs("usage: padride_contact_sheet [--out FILE] [--columns N] [--scale S] [--assets DIR]\n", stderr);
        return 2;
    }
    eng::Log::setQuiet(true);
    eng::Resources::setRoot(options.assets);
    LevelBot::RegisterComponents();
    eng::AudioEngine::startHeadless();

    eng::Platform platform;
    eng::PlatformOptions window;
    window.hidden = true;
    if (!platform.open(window) || !platform.hasGl()) {
        std::fputs("contact sheet: no GL context (try SDL_VIDEODRIVER=offscreen)\n", stderr);
        return 1;
    }
    LevelBot bot;
    const int count = bot.CatalogueSize();
    if (count <= 0) {
        std::fputs("contact sheet: the game scene lists no levels\n", stderr);
        return 1;
    }

    std::vector<Frame> first(static_cast<size_t>(count)), won(static_cast<size_t>(count));
    std::vector<std::string> results;
    int level = 0;
    eng::RenderSystem* renderer = nullptr;
    eng::World* current = nullptr;
    long frames = 0;
    bot.SetFrameHook([&](eng::World& world) {
        if (&world != current) { // a new run: a new world and renderer
            current = &world;
            renderer = eng::RenderSystem::install(world);
            frames = 0;
            if (renderer) {
                const eng::Viewport v = platform.viewport();
                const eng::Vec2 d = platform.drawableSize();
                renderer->setViewport(static_cast<int>(d.x), static_cast<int>(d.y), v.x, v.y, v.width, v.height);
            }
        }
        ++frames;
        GameManager* game = GameManager::Instance;
        if (!renderer || !game) return;
        // The level is set up in the first frame; the caption, renamed in the second, shows from the third.
        if (frames == 2 && game->mTextLevel) {
            if (auto* text = game->mTextLevel.get()->getComponentInChildren<eng::Text>(true)) {
                const std::string name = game->currentPack ? game->currentPack->gameObject().name() : "";
                text->setText(std::to_string(level + 1) + " " + name.substr(0, name.find("(Clone)")));
            }
        }
        Frame* target = nullptr;
        if (frames == 3) target = &first[static_cast<size_t>(level)];
        // The moment the bike reaches the goal, before the camera closes in on it.
        else if (Motor::Instance && Motor::Instance->isWin && won[static_cast<size_t>(level)].rgba.empty())
            target = &won[static_cast<size_t>(level)];
        if (!target) return;
        renderer->finish();
        renderer->readPixels(target->rgba, target->width, target->height);
    });
    for (level = 0; level < count; ++level) {
        current = nullptr;
        const LevelBot::Result r = bot.Play(level, LevelBot::Plan::HintRoute);
        std::printf("contact sheet: level %2d %-22s %s\n", level + 1, r.level.c_str(), LevelBot::StateName(r.state));
    }

    int cellW = 0, cellH = 0;
    for (const Frame& f : first) {
        cellW = std::max(cellW, f.width / options.scale);
        cellH = std::max(cellH, f.height / options.scale);
    }
    const int gap = 6, pairGap = 2;
    const int rows = (count + options.columns - 1) / options.columns;
    Sheet sheet(options.columns * (2 * cellW + pairGap + gap) + gap, rows * (cellH + gap) + gap);
    for (int i = 0; i < count; ++i) {
        const int x = gap + (i % options.columns) * (2 * cellW + pairGap + gap), y = gap + (i / options.columns) * (cellH + gap);
        if (!first[static_cast<size_t>(i)].rgba.empty()) sheet.Paste(first[static_cast<size_t>(i)], options.scale, x, y);
        if (!won[static_cast<size_t>(i)].rgba.empty()) sheet.Paste(won[static_cast<size_t>(i)], options.scale, x + cellW + pairGap, y);
    }
    if (!sheet.Save(options.out)) return 1;
    std::printf("contact sheet: %d levels in %s\n", count, options.out.c_str());
    return 0;
}
