// GameScene: the real game scene ("Scene1") on one level, driven the way a player's
// finger drives it (the frame's pointer), for the figures program. Road segments are
// copies of the game's own "LineSegment" prefab: drawn by the game's drawing controller
// where a stroke allows it, or placed under the drawn road's parent in the pad's plane
// when a figure asks for more than a stroke may place.
#pragma once

#include "engine/math/Math.h"

#include <memory>
#include <vector>

namespace eng {
class Camera;
class Platform;
class RenderSystem;
class Transform;
class World;
} // namespace eng

class GameScene {
public:
    // Engine set-up shared by every scene: components, assets, silent audio.
    static void Prepare();
    // An offscreen GL window for rendered figures; nullptr when none can open.
    static eng::Platform* Window();

    // Level `level` (zero-based) loaded and settled; rendered when `render` and a window exists.
    GameScene(int level, bool render);
    ~GameScene();

    eng::World& world() { return *mWorld; }
    eng::RenderSystem* renderer() { return mRenderer; }
    bool rendered() const { return mRenderer != nullptr; }

    // One frame with the pointer (held or not, at a pixel), GPU work finished; its wall ms.
    double Frame(bool held = false, eng::Vec2 pixel = {0, 0});
    // Every frame since the scene loaded (the first included): the main thread's CPU ms,
    // which the machine's other work hardly changes.
    const std::vector<double>& FrameCpu() const { return mFrameCpu; }

    // Draws every pad's hint route with the finger, the way the level bot does.
    void DrawHint();
    // Strokes back and forth along the hint route until the drawing cap is reached.
    void ScribbleToCap();
    // `count` copies of the segment prefab in the first pad's plane, in rows from
    // `below` metres under the pad's centre downwards (out of the bike's way).
    void PlaceInPadPlane(int count, float below = 1.5f);
    // One segment by the finger: a stroke that starts on the pad and moves one gap.
    // Returns the wall ms of the frame that places it plus the frame after.
    double DrawOneSegment();
    size_t Segments() const;

    // Holds the drive press; the bike rides.
    void Ride(int frames);
    eng::Vec2 DrivePixel();
    // Asks for the same scene again (a retry) and runs the frame that loads it.
    double Retry();
    // Moves the progress to level `level` and reloads the scene for it, as "next level" does.
    double LoadLevel(int level);
    bool RunOver() const;

private:
    eng::Vec2 ToPixel(const eng::Vec3& world) const;
    std::vector<eng::Transform*> Pads() const;

    std::unique_ptr<eng::World> mWorld;
    eng::RenderSystem* mRenderer = nullptr;
    float mDabOffset = 0;
    std::vector<double> mFrameCpu;
};
