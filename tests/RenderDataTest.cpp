// Render components as data, headless: what game logic reads and writes without a GPU.
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/render/Animator.h"
#include "engine/render/Camera.h"
#include "engine/render/Font.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/ProceduralArt.h"
#include "engine/render/RenderComponents.h"
#include "engine/render/RenderScene.h"
#include "engine/render/Texture.h"
#include "engine/render/TrailRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace eng;

// A single JSON text carries each kind of property, so one load exercises every branch of the
// reader. The path matters too: the material's name is taken from it, with folder and extension
// dropped.
TEST(RenderMaterial, ReadsEveryPropertyKindFromJson) {
    auto m = Material::fromJson(R"({"version": 1, "shader": "Custom/WindClip", "color": "#ff800080",
        "floats": {"_Multiplier": 0.7}, "vectors": {"_ClipPlane": [1, 0, 0]},
        "textures": {"_MainTex": {"texture": "wind", "offset": [0.1, -0.5], "scale": [1, 3]}}})",
                                "materials/WindClip.json");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->name(), "WindClip");
    EXPECT_EQ(m->shader()->name(), "Custom/WindClip");
    // The hex colour is read as red, green, blue, alpha: in ff800080 the second and fourth pairs
    // are 0x80, which is 128 of 255, about 0.502. No gamma conversion is applied on the way.
    EXPECT_NEAR(m->color().g, 128 / 255.0f, 1e-6);
    EXPECT_NEAR(m->color().a, 128 / 255.0f, 1e-6);
    EXPECT_FLOAT_EQ(m->getFloat("_Multiplier"), 0.7f);
    // Three numbers are enough for a vector; the missing w is filled with 0.
    EXPECT_EQ(m->getVector("_ClipPlane"), Vec4(1, 0, 0, 0));
    EXPECT_EQ(m->getTextureOffset("_MainTex"), Vec2(0.1f, -0.5f));
    EXPECT_EQ(m->getTextureScale("_MainTex"), Vec2(1, 3));
    EXPECT_TRUE(m->mainTexture());
    // The JSON has no renderQueue key, so 3000 has to come from the shader.
    EXPECT_EQ(m->renderQueue(), 3000) << "a transparent shader draws after the opaque queue";
}

// One bad value fails the whole file: the result is null, not a material with the good parts
// filled in, and the log must lead the reader to both the file and the key.
TEST(RenderMaterial, BadFilesNameTheKeyAndGiveNothing) {
    struct Case {
        // The numeric cases are valid JSON that does not fit the target type. 1e39 is a fine
        // double but exceeds the largest float, about 3.4e38, and 4294967296 is 2^32, which would
        // wrap to 0 if cut to 32 bits.
        const char* json;
        // Text the log has to contain. A top-level key is expected in quotes, a nested one as a
        // dotted path such as textures._MainTex.texture.
        const char* fragment;
    } cases[] = {
        {"[1, 2]", "not a JSON object"},
        {"{\"shader\": \"Custom/Nope\"}", "\"shader\""},
        {"{\"color\": [1, 0]}", "\"color\""},
        {"{\"floats\": {\"_Multiplier\": \"high\"}}", "floats._Multiplier"},
        {"{\"textures\": {\"_MainTex\": {\"texture\": \"no-such-art\"}}}", "textures._MainTex.texture"},
        {"{\"vectors\": []}", "\"vectors\""},
        {"{\"color\": \"#zz0000\"}", "\"color\""},
        {"{\"color\": [1, 1e39, 0]}", "\"color\""},
        {"{\"floats\": {\"_Multiplier\": -1e39}}", "floats._Multiplier"},
        {"{\"renderQueue\": 4294967296}", "\"renderQueue\""},
    };
    for (auto& c : cases) {
        // A fresh capture for each case keeps a message logged for an earlier one from satisfying
        // this check.
        LogCapture log;
        EXPECT_FALSE(Material::fromJson(c.json, "materials/Bad.json")) << c.json;
        EXPECT_TRUE(log.contains(c.fragment)) << c.json;
        EXPECT_TRUE(log.contains("materials/Bad.json")) << c.json;
    }
}

// Follows one renderer through the three ways its material can change hands: material() makes a
// private copy, setMaterials() drops that copy for a new shared list, and instantiate() hands the
// clone the template's material without the right to write to it.
TEST(RenderMaterial, OwnMaterialIsACopyMadeOnceAndListsAreReplacedWhole) {
    World world;
    registerRenderComponents();
    auto shared = std::make_shared<Material>();
    shared->setColor(Color(1, 0, 0));
    auto& a = world.createObject("A").addComponent<MeshRenderer>();
    auto& b = world.createObject("B").addComponent<MeshRenderer>();
    a.setSharedMaterial(shared);
    b.setSharedMaterial(shared);
    // Asking through material() is what triggers the copy. Reading through sharedMaterial(), as
    // done for b below, leaves the asset in place.
    auto own = a.material();
    EXPECT_NE(own, shared);
    EXPECT_EQ(a.material(), own) << "the copy is made once";
    own->setColor(Color(0, 0, 1));
    EXPECT_EQ(shared->color(), Color(1, 0, 0)) << "the asset is untouched";
    EXPECT_EQ(b.sharedMaterial(), shared);

    auto x = std::make_shared<Material>(), y = std::make_shared<Material>();
    // The new list has two entries where there was one, so nothing of the old list may remain,
    // including the note that this renderer already owns its material.
    a.setMaterials({x, y});
    ASSERT_EQ(a.materialCount(), 2u);
    EXPECT_EQ(a.sharedMaterials[0], x);
    EXPECT_EQ(a.sharedMaterials[1], y);
    // This call also gives a a private copy again, so the clone below is taken from a renderer
    // that already owns its material.
    EXPECT_NE(a.material(), x) << "a replaced list is shared again until asked for";

    // A copy of the object gets its own copy when it asks, not the template's.
    GameObject& copy = world.instantiate(a.gameObject());
    auto* ca = copy.getComponent<MeshRenderer>();
    // The clone starts on the very material its template uses. If the mark of ownership were
    // cloned as well, material() would return the template's copy, and colouring one object would
    // colour both.
    EXPECT_EQ(ca->sharedMaterial(), a.sharedMaterial());
    EXPECT_NE(ca->material(), a.sharedMaterial());
}

// Checks the extrusion by counting and by geometry: the triangle count shows that both caps and
// each side wall exist, and the winding test shows that each triangle faces outward whichever way
// the outline was given.
TEST(RenderMesh, ExtrudedOutlineIsClosedAndFacesOutward) {
    struct Case {
        const char* name;
        std::vector<Vec2> outline;
        // Triangles in one cap. A simple outline of n distinct points splits into n - 2: the
        // square's 4 points give 2, the notched ground's 7 give 5.
        size_t capTriangles;
    };
    const std::vector<Case> cases = {
        {"square, counter-clockwise", {{0, 0}, {2, 0}, {2, 1}, {0, 1}}, 2},
        {"square, clockwise", {{0, 0}, {0, 1}, {2, 1}, {2, 0}}, 2},
        {"notched ground (concave)", {{-4, -1}, {4, -1}, {4, 0}, {1, 0}, {0, -0.5f}, {-1, 0}, {-4, 0}}, 5},
        {"closed by repeating the first point", {{0, 0}, {1, 0}, {0, 1}, {0, 0}}, 1},
    };
    for (const Case& c : cases) {
        auto m = meshes::extruded(c.outline, 2);
        // A repeated closing point adds no wall. The last case lists 4 points but has 3 sides, so
        // 2 * 1 + 2 * 3 = 8 triangles are expected; the square gives 2 * 2 + 2 * 4 = 12.
        size_t sides = c.outline.size() - (c.outline.front() == c.outline.back() ? 1 : 0);
        EXPECT_EQ(m->triangleCount(), 2 * c.capTriangles + 2 * sides) << c.name;
        // The depth of 2 is centred on z = 0, so the caps lie at -1 and 1.
        EXPECT_FLOAT_EQ(m->boundsMin.z, -1) << c.name;
        EXPECT_FLOAT_EQ(m->boundsMax.z, 1) << c.name;
        // Every triangle winds so that, through the z-flipping view, it faces out.
        Vec3 centre = (m->boundsMin + m->boundsMax) * 0.5f;
        for (size_t i = 0; i < m->indices.size(); i += 3) {
            Vec3 a = m->positions[m->indices[i]], b = m->positions[m->indices[i + 1]], d = m->positions[m->indices[i + 2]];
            Vec3 n = m->normals[m->indices[i]];
            // The edges' cross product must oppose the stored normal, because the view flips z and
            // with it the winding. On the front cap, (0,0), (2,0), (2,1) has a cross product of z
            // = 2 against a normal of z = -1, giving -2.
            EXPECT_LT(glm::dot(glm::cross(b - a, d - a), n), 0) << c.name << " triangle " << i / 3;
            // Only caps are compared with the centre. In a concave outline a correct wall need not
            // point away from it: the notch wall from (1, 0) to (0, -0.5) lies on a line through
            // the centre, so its dot product would be 0.
            if (std::abs(n.z) > 0.5f) {
                EXPECT_GT(glm::dot(n, a - centre), 0) << c.name << " cap normal points out";
            }
        }
    }
    // A degenerate outline still returns a mesh that can be dereferenced, just an empty one.
    EXPECT_EQ(meshes::extruded({{0, 0}, {1, 1}}, 1)->triangleCount(), 0u) << "two points make no shape";
}

// However few segments content asks for, a round shape's outline stays within 0.4 % of
// its radius (under half a pixel for a wheel on a 1080x1920 screen).
TEST(RenderMesh, RoundShapesHaveEnoughFacetsToReadRound) {
    World world;
    for (const char* kind : {"cylinder", "sphere", "capsule"}) {
        SCOPED_TRACE(kind);
        auto& r = world.createObject(kind).addComponent<MeshRenderer>();
        r.mesh = kind;
        r.radius = 1;
        r.height = 3;
        // Far too few on purpose. Eight flat sides would miss the circle by 1 - cos(pi / 8), about
        // 7.6 % of the radius, so the mesh has to raise the count itself.
        r.segments = 8;
        const auto& m = r.meshData();
        ASSERT_TRUE(m);
        // The widest ring: vertices a full radius from the axis.
        std::set<int> angles;
        // Points nearer the axis, such as those on the caps, are passed over. Angles are rounded
        // to a tenth of a degree, so vertices above one another in different rings count as one
        // corner.
        for (const Vec3& p : m->positions)
            if (std::abs(std::hypot(p.x, p.z) - 1) < 1e-4f)
                angles.insert(int(std::lround(std::atan2(p.z, p.x) * 1800 / math::kPi)) % 3600);
        ASSERT_GT(angles.size(), 2u);
        // The sagitta is the widest gap between a chord and its arc at radius 1. The limit of
        // 0.004 is first met at 36 facets, where it is about 0.0038; 35 facets give just over
        // 0.004.
        const float sagitta = 1 - std::cos(math::kPi / float(angles.size()));
        EXPECT_LT(sagitta, 0.004f) << angles.size() << " facets";
    }
}

// Sends pixels out as rays to the plane z = 0, compares the hits with hand-worked positions, then
// projects each hit back to its pixel. A flipped axis or a mismatch between the two directions
// shows up here.
TEST(RenderCamera, ScreenRaysFollowTheLeftHandedPresentation) {
    World world;
    GameObject& g = world.createObject("Cam");
    g.transform().setPosition(Vec3(0, 0, -10));
    auto& cam = g.addComponent<Camera>();
    // The camera takes its aspect from the world's input, so the size must be set before a ray is
    // asked for.
    world.input().screenSize = Vec2(540, 960);
    EXPECT_FLOAT_EQ(cam.aspect(), 540.0f / 960.0f);
    struct Case {
        bool ortho;
        // Counted from the bottom left with y upward: pixel (540, 960) is the top right corner and
        // must hit positive x and y.
        Vec2 pixel;
        Vec3 hitOnPlane; // where the ray meets z = 0
    };
    // Half the height seen at z = 0: ten units away with 30 degrees above the axis gives about
    // 5.77. Half the width is that times 540 / 960, about 3.25. The orthographic case uses a half
    // height of 5 instead.
    float t = std::tan(30 * math::kDeg2Rad) * 10;
    const std::vector<Case> cases = {
        {false, {270, 480}, {0, 0, 0}},
        {false, {540, 960}, {t * 540 / 960, t, 0}},
        {false, {0, 480}, {-t * 540 / 960, 0, 0}},
        {true, {540, 0}, {5 * 540.0f / 960, -5, 0}},
    };
    for (const Case& c : cases) {
        cam.orthographic = c.ortho;
        math::Ray ray = cam.screenPointToRay(c.pixel);
        float d = 0;
        // The plane faces the camera. The assertion is fatal because d means nothing if the ray
        // misses.
        ASSERT_TRUE(math::Plane(Vec3(0, 0, -1), Vec3(0)).raycast(ray, d));
        Vec3 p = ray.point(d);
        EXPECT_NEAR(p.x, c.hitOnPlane.x, 1e-3) << c.pixel.x << "," << c.pixel.y;
        EXPECT_NEAR(p.y, c.hitOnPlane.y, 1e-3) << c.pixel.x << "," << c.pixel.y;
        Vec3 back = cam.worldToScreenPoint(p);
        EXPECT_NEAR(back.x, c.pixel.x, 1e-2);
        EXPECT_NEAR(back.y, c.pixel.y, 1e-2);
        // z is depth, not distance along the ray. The corner ray is about 12 units long when it
        // reaches the plane, yet its depth is still 10.
        EXPECT_NEAR(back.z, 10, 1e-3) << "depth along the camera's forward";
    }
}

// Takes one system through its life in sequence, each stage relying on the counts left by the one
// before: burst, manual emission, ageing, rewriting through a buffer, expiry, then a restart with
// steady emission.
TEST(RenderParticles, EmitSimulateAndRewriteLiveParticles) {
    World world;
    GameObject& g = world.createObject("CoinParticle");
    auto& ps = g.addComponent<ParticleSystem>();
    ps.startLifetime = 1;
    ps.burstCount = 5;
    // Without a starting speed, gravity alone accounts for the drop measured below.
    ps.startSpeed = 0;
    ps.gravityModifier = 1;
    ps.startColor = Color(1, 1, 1, 1);
    ps.endColor = Color(1, 1, 1, 0);
    ps.play();
    EXPECT_EQ(ps.particleCount(), 5u) << "the burst comes on play";
    ps.emit(3);
    EXPECT_EQ(ps.particleCount(), 8u);
    // Thirty frames of 1/60 s are half of the one-second life, so remaining life and alpha should
    // both be 0.5.
    for (int i = 0; i < 30; ++i) world.frame(1.0f / 60);
    // The buffer may be larger than the system. The return value tells how many entries were
    // filled, and that number goes back to setParticles().
    std::vector<Particle> buf(100);
    int n = ps.getParticles(buf);
    ASSERT_EQ(n, 8);
    EXPECT_NEAR(buf[0].remainingLifetime, 0.5f, 1e-3);
    EXPECT_LT(buf[0].position.y, -1.0f) << "gravity pulls down";
    EXPECT_NEAR(buf[0].color.a, 0.5f, 0.02f) << "colour over life";

    // These edits touch only the copy; the system sees them once setParticles() is called.
    buf[0].position = Vec3(7, 7, 7);
    buf[1].remainingLifetime = 0;
    ps.setParticles(buf, n);
    // Entry 1 is dropped, while entry 0 keeps its index and its new position.
    EXPECT_EQ(ps.particleCount(), 7u) << "a particle written with no life left dies";
    EXPECT_EQ(ps.particles()[0].position.x, 7);

    // With the earlier 30 this makes 61 frames, one more than the life of 1 s, so rounding in the
    // summed time cannot leave a particle alive.
    for (int i = 0; i < 31; ++i) world.frame(1.0f / 60);
    EXPECT_EQ(ps.particleCount(), 0u) << "all expire after the start lifetime";
    EXPECT_FALSE(ps.isPlaying()) << "a non-looping system stops after its duration";

    ps.looping = true;
    ps.burstCount = 0;
    ps.rateOverTime = 30;
    ps.play();
    // 30 per second for half a second is 15, give or take one for the fraction left over between
    // frames. None expire, since they live a full second.
    for (int i = 0; i < 30; ++i) world.frame(1.0f / 60);
    EXPECT_NEAR(static_cast<int>(ps.particleCount()), 15, 1) << "rate emission";
    // Passing true removes the live particles at once instead of letting them live out their time.
    ps.stop(true);
    EXPECT_EQ(ps.particleCount(), 0u);
}

// Confetti and pops: a palette of colours, growth over life, drag, turning quads, and
// child systems that play with their parent.
TEST(RenderParticles, PaletteSizeDragTurnAndChildrenPlayWithTheParent) {
    World world;
    GameObject& g = world.createObject("Confetti");
    auto& ps = g.addComponent<ParticleSystem>();
    ps.startLifetime = 1;
    // Sixty particles over three colours make it all but certain that each colour turns up, even
    // when picked at random.
    ps.burstCount = 60;
    ps.startSpeed = 6;
    ps.startSize = 0.2f;
    ps.endSize = 1.0f;
    ps.drag = 2;
    ps.rotationSpeed = 300;
    const std::vector<Color> palette = {Color(1, 0, 0, 1), Color(0, 1, 0, 1), Color(0, 0, 1, 1)};
    ps.startColors = palette;
    // The parent link is all that ties the two systems together; play() finds the child through
    // the hierarchy.
    GameObject& child = world.createObject("Flash", &g.transform());
    auto& flash = child.addComponent<ParticleSystem>();
    flash.burstCount = 1;
    ps.play();
    EXPECT_EQ(flash.particleCount(), 1u) << "the child played with its parent";
    std::set<int> seen;
    for (const Particle& p : ps.particles()) {
        // Each palette entry has a single channel at 1, so the channel above one half identifies
        // the entry.
        int k = p.color.r > 0.5f ? 0 : p.color.g > 0.5f ? 1 : 2;
        seen.insert(k);
        EXPECT_NEAR(p.color.r + p.color.g + p.color.b, 1, 1e-5f) << "a colour of the palette";
    }
    EXPECT_EQ(seen.size(), 3u) << "every colour of the palette is used";
    for (int i = 0; i < 30; ++i) world.frame(1.0f / 60);
    const Particle& p = ps.particles()[0];
    // Half of the life has passed: 0.2 + 0.5 * (1.0 - 0.2) = 0.6.
    EXPECT_NEAR(p.size, 0.6f, 0.02f) << "halfway from start to end size";
    // The fade follows the fourth power of age, so at half life alpha is 1 - 0.0625 = 0.9375,
    // where a straight fade to nothing would already be at 0.5.
    EXPECT_NEAR(p.color.a, 1 - 0.5f * 0.5f * 0.5f * 0.5f, 0.02f) << "palette colours hold, then fade out";
    // Exponential drag of 2 per second leaves e^-1 of the speed after half a second, about 0.37,
    // just under the 0.4 allowed.
    EXPECT_LT(glm::length(p.velocity), 6 * 0.4f) << "drag slows it";
    EXPECT_LE(std::abs(p.angularSpeed), 300.0f);
    bool turning = false;
    // One turning particle is enough, as any single one may have drawn a speed close to zero.
    for (const Particle& q : ps.particles()) turning = turning || std::abs(q.angularSpeed) > 1;
    EXPECT_TRUE(turning);
    // Emptied first, so that a particle left from the first play() cannot be mistaken for a new
    // burst.
    flash.clear();
    ps.play(false);
    EXPECT_EQ(flash.particleCount(), 0u) << "unless asked not to";
}

// A track value that is too large, a length that is too large and a key that is not a number each
// reject the whole controller, with a message giving the file and the state.
TEST(RenderAnimator, NumbersBeyondAFloatFailTheFileCleanly) {
    for (const char* text : {R"({"states": {"A": {"length": 1e39}}})",
                             R"({"states": {"A": {"tracks": [{"keys": [[0, 1, 1e39, 1]]}]}}})",
                             R"({"states": {"A": {"tracks": [{"keys": [[0, 1, "x", 1]]}]}}})"}) {
        LogCapture log;
        EXPECT_FALSE(AnimatorController::fromJson(text, "animations/Bad.json")) << text;
        EXPECT_TRUE(log.contains("animations/Bad.json: states.A")) << text;
    }
}

TEST(RenderAnimator, PlaysStatesByNameAndHoldsTheLastPose) {
    // A key is time followed by x, y, z. A track with a path drives the child of that name, while
    // one without, as in Spin, drives the animator's own object.
    auto controller = AnimatorController::fromJson(R"({"version": 1, "states": {
        "Expand": {"length": 0.5, "tracks": [{"path": "Coil", "property": "localScale",
                   "keys": [[0, 1, 1, 1], [0.5, 1, 3, 1]]}]},
        "Spin": {"length": 1, "loop": true, "tracks": [{"property": "localEulerAngles",
                   "keys": [[0, 0, 0, 0], [1, 0, 360, 0]]}]}}})",
                                                   "animations/Spring.json");
    ASSERT_TRUE(controller);
    World world;
    GameObject& spring = world.createObject("Spring");
    GameObject& coil = world.createObject("Coil", &spring.transform());
    auto& anim = spring.addComponent<Animator>();
    anim.controller = controller;
    anim.play("Expand");
    // 15 frames are 0.25 s, halfway between the keys at 0 and 0.5, so y is halfway from 1 to 3.
    for (int i = 0; i < 15; ++i) world.frame(1.0f / 60);
    EXPECT_NEAR(coil.transform().localScale().y, 2.0f, 1e-3);
    // Now 0.75 s in, past the clip's 0.5 s. Expand does not loop, so it must neither restart nor
    // spring back.
    for (int i = 0; i < 30; ++i) world.frame(1.0f / 60);
    EXPECT_NEAR(coil.transform().localScale().y, 3.0f, 1e-4) << "holds the last key";

    // Played on layer 1, which leaves Expand as the state of the default layer; the last check
    // depends on that.
    anim.play("Spin", 1);
    // At normal speed the ten frames below would turn the spring by 360 * 10 / 60 = 60 degrees.
    anim.setSpeed(0);
    for (int i = 0; i < 10; ++i) world.frame(1.0f / 60);
    EXPECT_NEAR(spring.transform().localEulerAngles().y, 0, 1e-3) << "speed 0 stands still";
    EXPECT_EQ(anim.currentState(1), "Spin");

    LogCapture log;
    anim.play("Nope");
    EXPECT_TRUE(log.contains("Nope"));
    // An unknown name is reported and otherwise ignored, so the state already playing stays
    // current.
    EXPECT_EQ(anim.currentState(), "Expand");
}

TEST(RenderTrail, KeepsPointsForItsTimeOnly) {
    World world;
    GameObject& g = world.createObject("motor");
    auto& trail = g.addComponent<TrailRenderer>();
    trail.time = 0.5f;
    // A point is laid down per frame. Half a second spans 30 frames, which is 31 points counting
    // both ends, and the newest is at 59 * 0.1 = 5.9.
    for (int i = 0; i < 60; ++i) {
        g.transform().setPosition(Vec3(i * 0.1f, 0, 0));
        world.frame(1.0f / 60);
    }
    // Fatal, because back() on an empty list is undefined.
    ASSERT_FALSE(trail.points().empty());
    EXPECT_NEAR(trail.points().size(), 31, 1);
    EXPECT_NEAR(trail.points().back().position.x, 5.9f, 1e-4);
    trail.setEnabled(false);
    for (int i = 0; i < 5; ++i) world.frame(1.0f / 60);
    EXPECT_NEAR(trail.points().back().position.x, 5.9f, 1e-4) << "a disabled trail records nothing";
}

// Art painted ahead on worker threads is the art painted when asked: one texture per
// name whoever asks first and from whichever thread, with the same pixels as painted
// here; a name nobody paints stays unknown, logged once.
TEST(RenderTexture, ArtPaintedAheadIsTheArtPaintedWhenAsked) {
    art::paintAhead();
    art::paintAhead(); // a second call starts nothing twice
    const std::vector<std::string>& names = art::names();
    // One list per thread, sized before any thread starts: the threads then need no lock, and the
    // references they hold cannot be moved by a growing vector.
    std::vector<std::vector<std::shared_ptr<Texture>>> seen(3);
    std::vector<std::thread> askers;
    for (auto& got : seen)
        askers.emplace_back([&got, &names] {
            // The three threads ask in the same order, so they compete with each other and with
            // the painting workers for the same names.
            for (const auto& name : names) got.push_back(art::texture(name));
        });
    // The lists are read only after every thread has been joined.
    for (auto& asker : askers) asker.join();
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        const auto& tex = seen[0][i];
        ASSERT_TRUE(tex);
        // Compares pointers, not pixels: whoever asked has to get the same texture object.
        EXPECT_EQ(seen[1][i], tex);
        EXPECT_EQ(seen[2][i], tex);
        EXPECT_EQ(art::texture(names[i]), tex);
        // Copied by value, because the next line drops the texture's own pixels. Reading pixels()
        // afterwards paints them anew.
        const std::vector<uint8_t> painted = tex->pixels();
        ASSERT_TRUE(tex->releasePixels());
        EXPECT_TRUE(tex->pixels() == painted) << "painted again on this thread, the same";
    }
    LogCapture log;
    EXPECT_FALSE(art::texture("nothing"));
    EXPECT_FALSE(art::texture("nothing"));
    EXPECT_EQ(log.count("nothing"), 1u);
}

// Art painted by code lets go of its pixels (after the GPU took them) and paints the same
// ones again when they are read, keeping its version so nothing is uploaded again; art
// written since it was painted, or made without a painter, keeps its pixels.
TEST(RenderTexture, PaintedArtLetsGoOfItsPixelsAndPaintsThemAgain) {
    for (const auto& tex : {art::texture("coin"), art::texture("wind"), art::texture("panel"), Font::get(true)->atlas()}) {
        SCOPED_TRACE(tex->name());
        // A copy is kept here, as the original is about to be let go.
        const std::vector<uint8_t> painted = tex->pixels();
        const uint64_t version = tex->version();
        ASSERT_TRUE(tex->releasePixels());
        EXPECT_FALSE(tex->holdsPixels());
        EXPECT_TRUE(tex->pixels() == painted) << "painted again, the same";
        // A repaint must not count as a change: a new version would make the renderer upload
        // identical pixels again.
        EXPECT_EQ(tex->version(), version);
        EXPECT_TRUE(tex->holdsPixels());
    }
    Texture drawn(8, 8, "drawn");
    drawn.paintWith([](Texture& t) { t.fill(Color(0, 0, 1, 1)); });
    // One pixel now differs from what the painter would give. Letting go would turn it blue again,
    // so releasePixels() has to refuse.
    drawn.setPixel(3, 3, Color(1, 0, 0, 1));
    drawn.markChanged();
    EXPECT_FALSE(drawn.releasePixels()) << "written since it was painted";
    EXPECT_EQ(drawn.getPixel(3, 3).r, 1.0f);
    Texture plain(8, 8, "plain");
    // Filled directly, without a painter, so these pixels exist nowhere else.
    plain.fill(Color(0, 1, 0, 1));
    EXPECT_FALSE(plain.releasePixels()) << "nothing could paint it again";
    EXPECT_EQ(plain.getPixel(0, 0).g, 1.0f);
}

// Glyphs are one byte a pixel, drawn as white with that coverage, packed without overlap
// into an atlas only as tall as they need, each whole inside it.
TEST(RenderTexture, GlyphAtlasIsCoverageAndHoldsEveryGlyph) {
    Texture coverage(4, 2, "c", Texture::Format::Coverage);
    // 4 * 2 pixels at one byte each.
    EXPECT_EQ(coverage.pixels().size(), 8u);
    coverage.setPixel(1, 1, Color(0.2f, 0.3f, 0.4f, 0.5f));
    // Only alpha is stored: 0.5 * 255 = 127.5 rounds to 128. Read back it is 128 / 255, about
    // 0.502, with the three colour channels at 1, which is why they sum to 3.
    EXPECT_EQ(coverage.pixel(1, 1)[0], 128);
    const Color c = coverage.getPixel(1, 1);
    EXPECT_EQ(c.r + c.g + c.b, 3.0f);
    EXPECT_NEAR(c.a, 0.5f, 0.003f);

    auto font = Font::get(true);
    ASSERT_TRUE(font->hasGlyphs()) << "the DejaVu font is installed with the build's dependencies";
    const Texture& atlas = *font->atlas();
    EXPECT_EQ(atlas.format(), Texture::Format::Coverage);
    // At one byte a pixel the limit is 524288 bytes, for example an atlas 1024 wide and 512 tall.
    EXPECT_LE(static_cast<long>(atlas.width()) * atlas.height(), 512L * 1024) << "a quarter of a 1024 square at most";
    // Pixel edges of a glyph in the atlas. x1 and y1 are exclusive, so neighbours may share an
    // edge without overlapping.
    struct Box {
        int x0, y0, x1, y1;
    };
    std::vector<std::pair<uint32_t, Box>> boxes;
    for (uint32_t cp = 33; cp < 256; ++cp) {
        const Font::Glyph* g = font->glyph(cp);
        // A missing character comes back as the glyph of the question mark. Unless skipped, its
        // box would be met a second time and reported as overlapping itself. Blank glyphs have no
        // width and take no room.
        if (!g || (cp != '?' && g == font->glyph('?')) || g->size.x <= 0) continue; // absent: drawn as '?'
        // Texture coordinates times the atlas size land on whole pixels apart from float error,
        // which the rounding removes.
        const Box b{int(std::lround(g->uvMin.x * atlas.width())), int(std::lround(g->uvMin.y * atlas.height())),
                    int(std::lround(g->uvMax.x * atlas.width())), int(std::lround(g->uvMax.y * atlas.height()))};
        EXPECT_GE(b.x0, 0) << cp;
        EXPECT_GE(b.y0, 0) << cp;
        EXPECT_LE(b.x1, atlas.width()) << cp;
        EXPECT_LE(b.y1, atlas.height()) << cp;
        EXPECT_EQ(b.x1 - b.x0, int(g->size.x)) << cp;
        EXPECT_EQ(b.y1 - b.y0, int(g->size.y)) << cp;
        int ink = 0;
        // The box checks above are not fatal, so the loops clamp to the atlas; a bad box is then
        // reported without being read out of bounds.
        for (int y = std::max(b.y0, 0); y < std::min(b.y1, atlas.height()); ++y)
            for (int x = std::max(b.x0, 0); x < std::min(b.x1, atlas.width()); ++x) ink += atlas.pixel(x, y)[0] > 128;
        EXPECT_GT(ink, 0) << "glyph " << cp << " has its ink";
        // Two boxes are apart if one ends before the other begins on either axis. The new box is
        // added only after this loop, so it is not compared with itself.
        for (const auto& [other, o] : boxes)
            EXPECT_TRUE(b.x1 <= o.x0 || o.x1 <= b.x0 || b.y1 <= o.y0 || o.y1 <= b.y0) << cp << " overlaps " << other;
        boxes.push_back({cp, b});
    }
    // Codes 33 to 255 are 223 values, of which the 33 from 127 to 159 are control codes. That
    // leaves 190, so the limit allows for a few blanks.
    EXPECT_GT(boxes.size(), 180u);
}
