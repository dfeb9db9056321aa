// RenderSystem: draws the world's RenderScene with OpenGL 3.3 core after LateUpdate.
// Installed only when a GL context exists (the platform made a window or an
// offscreen surface); headless runs never create it and every render component keeps
// working as data.
//
// A frame, per camera in depth order: clear (sky gradient, colour or depth), opaque
// meshes, instance batches and strokes, then transparent meshes, sprites, trails and particles
// back to front, then the canvases that camera draws; last the canvases drawn over
// everything. The picture fills the viewport given by the platform (the letterboxed
// 9:16 area of the window). On a GPU the picture is drawn into a 4x multisampled
// target and resolved into the window's (or offscreen surface's) framebuffer, the same
// on every platform, so the window itself needs no multisampled pixel format. Under a
// software rasteriser it is drawn straight into the window: there 4x costs 16 MB at
// 540x960 and about twice the frame time (a quality tier, as engines pick one).
// Depends on the render data types, core, and libepoxy (private).
#pragma once

#include "engine/core/World.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace eng {

class RenderSystem : public World::System {
public:
    struct Stats {
        int drawCalls = 0;
        int triangles = 0;
        int instances = 0;
        int strokePiecesUploaded = 0; // stroke geometry sent to the GPU this frame
        int warmed = 0; // draw settings built ahead this frame (onSceneStarted); not in the rest
        double submitMs = 0; // CPU time of the last onRender
        double driverMs = 0; // of which inside GL draw, clear and upload calls
        // (both are CPU time of the calling thread)
    };

    // Needs a current GL 3.3 context; ok() tells whether the programs compiled.
    RenderSystem();
    ~RenderSystem() override;
    bool ok() const;

    // Samples per pixel of the picture; below 2 draws single-sampled. The driver's
    // maximum caps it; a driver without multisampled targets draws single-sampled.
    // kAutoSamples, the default: 4 on a GPU, none under a software rasteriser.
    static constexpr int kAutoSamples = -1;
    void setSamples(int samples);
    // Samples of the last frame drawn (0: single-sampled).
    int samples() const;

    // The whole drawable and the part of it the game fills (pixels, origin bottom-left).
    void setViewport(int drawableWidth, int drawableHeight, int x, int y, int width, int height);
    void onRender() override;
    // After a scene's Starts: what its renderers may draw, shown now or switched on later,
    // is uploaded and its programs built, so no frame of play stops for them. A scene
    // loaded without them (before the first frame) gets the same after its first picture,
    // kWarmPerFrame settings a frame.
    void onSceneStarted() override;
    static constexpr int kWarmPerFrame = 2;

    // Whether GL_RENDERER names a rasteriser that runs on the CPU (llvmpipe, softpipe,
    // swrast, SwiftShader).
    static bool isSoftwareRenderer(const std::string& glRenderer);
    // The current context's driver is one of them.
    bool softwareRenderer() const;

    const Stats& stats() const;
    // The viewport's pixels, rows bottom to top.
    bool readPixels(std::vector<uint8_t>& rgba, int& width, int& height) const;
    bool writeScreenshot(const std::string& path) const;
    // Waits until the GPU has drawn (benchmarks, screenshots).
    void finish() const;

    // Where linked programs are kept between runs (the player's cache folder); empty, the
    // default, keeps none. Set before the first RenderSystem is made.
    static void setProgramCache(const std::filesystem::path& dir);

    // Installs a RenderSystem on `world` if a GL context is current; nullptr otherwise.
    static RenderSystem* install(World& world);

private:
    // Draws up to `budget` settings not built yet, and the interface as it stands when
    // `withInterface`; true when no setting is left.
    bool warm(int budget, bool withInterface);

    struct Impl;
    std::unique_ptr<Impl> mImpl;
};

} // namespace eng
