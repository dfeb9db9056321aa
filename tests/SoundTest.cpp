// The game's sound players: every effect on its source at its volume, the effects
// switch that silences all but the timer warning, footsteps and the delayed match-end
// sound, the temporary collision source, the two master switches with their stored
// values, and the music player's tracks, repeat gap and survival over scene loads.
#include "FreshGame.h"
#include "audio/SoundEffectsHelper.h"
#include "audio/SoundManager.h"
#include "audio/SoundToggle.h"
#include "game/GameComponents.h"
#include "game/GameManager.h"
#include "progress/PlayerDataManager.h"

#include "engine/audio/Audio.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/prefs/MemoryPreferenceStore.h"
#include "engine/prefs/PreferenceStore.h"
#include "engine/ui/Toggle.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs during static initialisation, so both variables are set before the first test can start an
// audio engine. The last argument 0 tells setenv not to overwrite: a value already set in the
// environment wins, which lets a run be made audible from the shell.
const bool kQuietAudio = [] {
    setenv("PADRIDE_AUDIO", "silent", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    return true;
}();

using Clip = std::shared_ptr<eng::AudioClip>;

// Makes a constant clip at 1000 samples a second, so its length follows directly from the
// argument: 0.5 gives 500 samples and half a second. The timing checks below rest on these exact
// lengths, and tests recognise a clip by comparing the shared pointer.
Clip ClipOf(double seconds, const std::string& name) {
    std::vector<float> s(static_cast<size_t>(seconds * 1000), 0.25f);
    return eng::AudioClip::fromSamples(name, s, 1000);
}

// The effects player with every source, the music player, and the two switches.
constexpr const char* kScene = R"({"version": 1, "objects": [
  {"name": "SoundEffectsHelper", "position": [3, 4, 0], "components": [{"type": "SoundEffectsHelper", "fields": {
     "currentAudioSourceSFX": {"ref": "SoundEffectsHelper/SFX"}, "collisionSFX": {"ref": "SoundEffectsHelper/CollisionSFX"},
     "cheersSFX": {"ref": "SoundEffectsHelper/CheersSFX"}, "timerSFX": {"ref": "SoundEffectsHelper/TimerSFX"},
     "lootSFX": {"ref": "SoundEffectsHelper/LootSFX"}}}],
   "children": [
     {"name": "SFX", "components": [{"type": "AudioSource", "fields": {"playOnAwake": false, "spatialBlend": 1}}]},
     {"name": "CollisionSFX", "components": [{"type": "AudioSource", "fields": {"playOnAwake": false}}]},
     {"name": "CheersSFX", "components": [{"type": "AudioSource", "fields": {"playOnAwake": false}}]},
     {"name": "TimerSFX", "components": [{"type": "AudioSource", "fields": {"playOnAwake": false, "volume": 0.3}}]},
     {"name": "LootSFX", "components": [{"type": "AudioSource", "fields": {"playOnAwake": false}}]}]},
  {"name": "SoundManager", "components": [{"type": "AudioSource", "fields": {"playOnAwake": false}},
     {"type": "SoundManager", "fields": {"SoundGame": [{"asset": "Music/game1"}, {"asset": "Music/game2"}]}}]},
  {"name": "ToggleMusic", "components": [{"type": "Toggle"}, {"type": "SoundToggle", "fields": {"kind": "bgm"}}]},
  {"name": "ToggleSound", "components": [{"type": "Toggle"}, {"type": "SoundToggle", "fields": {"kind": "sfx"}}]}]})";

// Each test gets a headless audio engine, an asset folder of its own holding just the scene above,
// and an empty preference store. Nothing is loaded until the test calls Start(), so a test can put
// values into the store first. World time moves only through world->frame, which makes every
// duration a count of frames.
class Sound : public ::testing::Test {
protected:
    // A power of two, so sums of frames are exact in float and a count of 64 frames is precisely
    // one second.
    static constexpr float kFrame = 1.0f / 64;

    void SetUp() override {
        ASSERT_TRUE(kQuietAudio);
        engine = &eng::AudioEngine::startHeadless();
        RegisterGameComponents();
        // The test's name and the process id are both in the path, so tests run in parallel
        // processes don't write over or remove each other's scene file.
        dir = std::filesystem::temp_directory_path() /
              ("padride-sound-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
               std::to_string(::getpid()));
        std::filesystem::create_directories(dir / "scenes");
        std::ofstream(dir / "scenes" / "Scene1.json") << kScene;
        eng::Resources::setRoot(dir.string());
        // Held by the fixture and not by the world, so stored values outlive the world that
        // Start() throws away. That is how a test plays a restart of the game.
        prefs = std::make_shared<eng::MemoryPreferenceStore>();
        eng::Prefs::setCurrent(prefs);
    }
    void TearDown() override {
        // The world goes first, while the engine its audio sources belong to is still up; the
        // folder is removed last, once the resource root no longer points at it.
        world.reset();
        eng::Resources::setRoot("assets");
        eng::AudioEngine::shutdown();
        std::filesystem::remove_all(dir);
    }

    // A fresh run of the game: a new world on the same preference store.
    SoundEffectsHelper& Start() {
        // The old world must be gone before the new one is built. Assigning alone would construct
        // the new world while the old one still lives, and the players' static Instance pointers
        // would see both. References a test took from an earlier Start() dangle from here on.
        world.reset();
        world = std::make_unique<eng::World>(7);
        // An EXPECT and not an ASSERT, because ASSERT macros return without a value and can't be
        // used in a function that returns a reference.
        EXPECT_TRUE(world->loadSceneNow("Scene1"));
        SoundEffectsHelper& sfx = *SoundEffectsHelper::Instance;
        // The scene gives the helper its sources but no clips, so the fixture's clips are put in
        // here, before the first frame runs.
        sfx.buttonClip = button, sfx.matchEndClip = matchEnd, sfx.step = step;
        sfx.collectCoinClip = coin, sfx.cheersClip = cheers, sfx.bombClip = bomb;
        sfx.pinPinClip = pinPin, sfx.pinWallClip = pinWall, sfx.ballImpactClip = ballImpact;
        sfx.kick = kick, sfx.disappoint = disappoint;
        // The timer warning's clip is set on its source and not on the helper, unlike the others.
        sfx.timerSFX->setClip(tick);
        // One frame passes before the test takes over, so frame 1 in a test's own count is the
        // second frame of the world.
        world->frame(kFrame);
        return sfx;
    }
    void Frames(float seconds) {
        // The limit is half a frame short, which rounds to the nearest whole number of frames. For
        // 0.25 s it runs 16 frames exactly; for 1.4 s, which is 89.6 frames, it runs 90.
        for (float t = 0; t < seconds - kFrame / 2; t += kFrame) world->frame(kFrame);
    }
    // Looks the object up by its bare name in the current world at each call, so it stays right
    // after a restart. The name must exist: a missing object or source is dereferenced unchecked.
    eng::AudioSource& Source(const char* name) const {
        return *world->find(name)->getComponent<eng::AudioSource>();
    }
    SoundManager& Music() const { return *SoundManager::Instance; }
    eng::AudioSource& MusicSource() const { return *SoundManager::Instance->audioSource; }

    eng::AudioEngine* engine = nullptr;
    std::shared_ptr<eng::MemoryPreferenceStore> prefs;
    std::filesystem::path dir;
    std::unique_ptr<eng::World> world;
    // The lengths matter: the step must be shorter than the wait between two footsteps, the button
    // shorter than the match-end sound it cuts, and the cheers longer than the bomb. Being
    // members, the clips are the same objects in each run of one test.
    Clip button = ClipOf(0.2, "button"), matchEnd = ClipOf(1, "matchEnd"), step = ClipOf(0.05, "step"),
         coin = ClipOf(1, "coin"), cheers = ClipOf(1.5, "cheers"), bomb = ClipOf(1, "bomb"),
         pinPin = ClipOf(0.3, "pinPin"), pinWall = ClipOf(0.3, "pinWall"), ballImpact = ClipOf(0.5, "ballImpact"),
         kick = ClipOf(0.3, "kick"), disappoint = ClipOf(0.8, "disappoint"), tick = ClipOf(1, "tick");
};

// One row of the table below: a call on the helper and the state its source must be in right after
// it.
struct Effect {
    const char* name;
    std::function<void(SoundEffectsHelper&)> play;
    const char* source;
    float volume;               // the source's volume afterwards at sfxVol 1
    float pitchLow, pitchHigh;  // the source's pitch afterwards
};

// Equal pitch bounds demand that exact pitch. The bomb and the collisions may end anywhere in
// their range, so only its limits are checked. The volumes differ from 1 wherever the call takes
// one, to show that the argument reaches the source.
const Effect kEffects[] = {
    {"button", [](SoundEffectsHelper& s) { s.MakeButtonSound(); }, "SFX", 1, 1, 1},
    {"given clip", [](SoundEffectsHelper& s) { s.MakeSound(s.disappoint); }, "SFX", 1, 1, 1},
    {"overlay on the main source", [](SoundEffectsHelper& s) { s.MakeSoundKick(); }, "SFX", 1, 1, 1},
    {"coin", [](SoundEffectsHelper& s) { s.MakeCollectCoinSound(0.6f); }, "CheersSFX", 0.6f, 1, 1},
    {"cheers", [](SoundEffectsHelper& s) { s.MakeCheersSound(0.4f); }, "CheersSFX", 0.4f, 1, 1},
    {"bomb", [](SoundEffectsHelper& s) { s.MakeBombSound(0.15f); }, "CheersSFX", 0.15f, 0.95f, 1.1f},
    {"pin to wall", [](SoundEffectsHelper& s) { s.MakeCollisionSound(SoundEffectsHelper::CollisionType::PinToWall, 0.7f); },
     "CollisionSFX", 0.7f, 0.5f, 1.5f},
    {"ball impact", [](SoundEffectsHelper& s) { s.MakeCollisionSound(SoundEffectsHelper::CollisionType::BallImpact, 0.3f); },
     "CollisionSFX", 0.3f, 0.5f, 1.5f},
};

TEST_F(Sound, EveryEffectPlaysFlatOnItsSourceAtItsVolume) {
    for (const Effect& e : kEffects) {
        SCOPED_TRACE(e.name);
        // A new run for each row, because several rows share a source and the one before would
        // still be playing, which the check two lines on forbids. No frame passes between the call
        // and the checks: these effects start within the call.
        SoundEffectsHelper& sfx = Start();
        eng::AudioSource& source = Source(e.source);
        ASSERT_FALSE(source.isPlaying());
        e.play(sfx);
        EXPECT_TRUE(source.isPlaying());
        EXPECT_FLOAT_EQ(source.volume(), e.volume);
        EXPECT_GE(source.pitch(), e.pitchLow);
        EXPECT_LE(source.pitch(), e.pitchHigh);
        EXPECT_EQ(source.spatialBlend(), 0.0f) << "the scene made the main source spatial; effects play flat";
    }
    // An unknown collision type plays nothing.
    SoundEffectsHelper& sfx = Start();
    // The value 3 stands for no collision that plays. This needs the fresh run above, as the
    // table's last row leaves CollisionSFX playing.
    sfx.MakeCollisionSound(static_cast<SoundEffectsHelper::CollisionType>(3), 1);
    EXPECT_FALSE(Source("CollisionSFX").isPlaying());
}

TEST_F(Sound, EffectsSwitchedOffSilenceAllButTheTimerWarning) {
    // Stored before Start(), since the helper takes its volume from the store while it comes up;
    // the ASSERT below makes sure that it did, or the silence would prove nothing.
    prefs->setFloat("sfxVol", 0);
    // These calls don't fit the table: one makes an object of its own, the other two sound only
    // after a wait. So their silence has to be watched over time and not just after the call.
    std::vector<std::function<void(SoundEffectsHelper&)>> more = {
        [](SoundEffectsHelper& s) { s.MakeCollisionSound(); },
        [](SoundEffectsHelper& s) { s.MakeSoundStep(); },
        [](SoundEffectsHelper& s) { s.MakeMatchEndSoundDelay(0); },
    };
    SoundEffectsHelper& sfx = Start();
    ASSERT_EQ(sfx.sfxVol, 0.0f);
    for (const Effect& e : kEffects) e.play(sfx);
    for (auto& play : more) play(sfx);
    // A second and a half covers the whole footstep schedule, whose last step is due near 0.3 + 4
    // * 0.15 = 0.9 s. Looking at every frame matters, as a step lasts only 0.05 s, about three
    // frames, and would slip through a sparser check.
    for (float t = 0; t < 1.5f; t += kFrame) {
        world->frame(kFrame);
        for (const char* name : {"SFX", "CollisionSFX", "CheersSFX"}) EXPECT_FALSE(Source(name).isPlaying()) << name;
        EXPECT_EQ(world->find("TempAudio"), nullptr);
    }
    sfx.MakeTimerNearLimit();
    Frames(3.5f); // three and a half turns of its one-second clip
    EXPECT_TRUE(Source("TimerSFX").isPlaying());
    EXPECT_TRUE(Source("TimerSFX").loop());
    // 3.5 s less three full turns of one second leaves 0.5 s. The tolerance is a little over one
    // frame of 0.0156 s.
    EXPECT_NEAR(Source("TimerSFX").time(), 0.5, 0.02);
    EXPECT_FLOAT_EQ(Source("TimerSFX").volume(), 0.3f) << "the warning keeps its source's own volume";
    sfx.StopTimerNearLimit();
    EXPECT_FALSE(Source("TimerSFX").isPlaying());
}

TEST_F(Sound, TheMainSourceCutsWhileOverlaysOverlap) {
    SoundEffectsHelper& sfx = Start();
    sfx.MakeSound(sfx.matchEndClip); // one second
    Frames(0.25f);
    sfx.MakeButtonSound(); // 0.2 s, cuts the match-end sound
    Frames(0.5f);
    // At 0.75 s the button has run out, while the one-second match-end sound would still have 0.25
    // s to go. Silence here therefore means that it was replaced and didn't resume.
    EXPECT_FALSE(Source("SFX").isPlaying()) << "the match-end sound was cut";

    sfx.MakeCollectCoinSound(0.6f); // one second each
    Frames(0.5f);
    // The first coin rings from 0 to 1 s, the second from 0.5 to 1.5 s. At 1.25 s just the second
    // is left, and at 1.75 s none.
    sfx.MakeCollectCoinSound(0.6f);
    Frames(0.75f);
    EXPECT_TRUE(Source("CheersSFX").isPlaying()) << "the second coin still rings";
    Frames(0.5f);
    EXPECT_FALSE(Source("CheersSFX").isPlaying());

    // The volume of the last overlay is the source's: sfxVol only gates.
    sfx.MakeCheersSound(0.4f);
    // Both overlays share one source and so one volume: starting the bomb at 0.15 also turns down
    // the cheers that are still sounding.
    sfx.MakeBombSound(0.15f);
    EXPECT_FLOAT_EQ(Source("CheersSFX").volume(), 0.15f);
    sfx.RaiseCheersVol();
    EXPECT_FLOAT_EQ(Source("CheersSFX").volume(), 1.0f);

    sfx.PauseGameplaySound();
    // A paused source reports that it isn't playing, the same as a stopped one. What tells the two
    // apart is that unpausing brings the sound back.
    EXPECT_FALSE(Source("CheersSFX").isPlaying());
    sfx.UnpauseGameplaySound();
    EXPECT_TRUE(Source("CheersSFX").isPlaying());
    sfx.MakeTimerNearLimit();
    sfx.StopGameplaySound();
    EXPECT_FALSE(Source("CheersSFX").isPlaying());
    EXPECT_TRUE(Source("TimerSFX").isPlaying()) << "the warning is not gameplay sound";
}

TEST_F(Sound, FootstepsAreFiveStepsFromThreeTenthsOfASecond) {
    SoundEffectsHelper& sfx = Start();
    sfx.MakeSoundStep();
    std::vector<float> starts;
    bool was = false;
    // 128 frames are two seconds, more than twice what five steps need, so a surplus sixth step
    // would be counted and fail the test.
    for (int frame = 1; frame <= 128; ++frame) {
        world->frame(kFrame);
        const bool now = Source("SFX").isPlaying() && Source("SFX").clip() == step;
        // A step is counted on the change from silence to sound. That works because the 0.05 s
        // clip ends well before the next step at 0.15 s; a clip longer than the wait would merge
        // the steps into one.
        if (now && !was) starts.push_back(static_cast<float>(frame) * kFrame);
        was = now;
    }
    // Each wait ends on the first frame past it, as waits in game time do.
    ASSERT_EQ(starts.size(), 5u);
    // 0.3 s is 19.2 frames, so the first step falls on frame 20, at 0.3125 s. A wait of 0.15 s is
    // 9.6 frames and becomes 10, or 0.15625 s. Each bound therefore allows one frame of lateness;
    // the 1e-4 takes up float rounding in the differences.
    EXPECT_GE(starts[0], 0.3f);
    EXPECT_LE(starts[0], 0.3f + kFrame);
    for (size_t i = 1; i < starts.size(); ++i) {
        EXPECT_GE(starts[i] - starts[i - 1], 0.15f - 1e-4f);
        EXPECT_LE(starts[i] - starts[i - 1], 0.15f + kFrame + 1e-4f);
    }
}

TEST_F(Sound, MatchEndPlaysByTheNextFrameAlsoInSlowMotion) {
    struct Case {
        float delay, timeScale, heardBy;
    } cases[] = {{0, 1, kFrame}, {0, 0.1f, kFrame}, {0.5f, 1, 0.5f + kFrame}, {0.5f, 0.5f, 1 + kFrame}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.delay << " s at scale " << c.timeScale);
        SoundEffectsHelper& sfx = Start();
        world->time().timeScale = c.timeScale;
        sfx.MakeMatchEndSoundDelay(c.delay);
        float heard = -1;
        // Stops at the first frame with the sound, or gives up after two seconds with heard still
        // at -1, which the first check after the loop catches.
        for (int frame = 1; frame <= 128 && heard < 0; ++frame) {
            world->frame(kFrame);
            if (Source("SFX").isPlaying() && Source("SFX").clip() == matchEnd) heard = static_cast<float>(frame) * kFrame;
        }
        EXPECT_GT(heard, 0);
        EXPECT_LE(heard, c.heardBy + 1e-4f);
        // Keeps the sound from coming too early: for 0.5 s at full speed it must be heard between
        // 0.484 and 0.516 s. With zero delay this bound is negative and says nothing, so the check
        // for a positive time carries that case.
        EXPECT_GE(heard, c.heardBy - 2 * kFrame);
    }
}

TEST_F(Sound, TheTemporaryCollisionSourceGoesASecondAfterItsClip) {
    SoundEffectsHelper& sfx = Start();
    // The call draws one of these clips and a pitch between the two limits. Making the clips the
    // same and the limits equal takes chance out, so exact values can be checked.
    sfx.pinPinClip = sfx.pinWallClip = sfx.ballImpactClip; // half a second whichever is drawn
    sfx.minPitch = sfx.maxPitch = 1.25f;
    sfx.MakeCollisionSound();
    eng::GameObject* temp = world->find("TempAudio");
    ASSERT_NE(temp, nullptr);
    // The object is placed where the scene puts the helper, at (3, 4, 0).
    EXPECT_EQ(temp->transform().position(), eng::Vec3(3, 4, 0));
    eng::AudioSource* source = temp->getComponent<eng::AudioSource>();
    ASSERT_NE(source, nullptr);
    EXPECT_TRUE(source->isPlaying());
    EXPECT_EQ(source->clip(), ballImpact);
    EXPECT_FLOAT_EQ(source->pitch(), 1.25f);
    EXPECT_EQ(source->spatialBlend(), 0.0f);
    // The object's life is the clip's 0.5 s plus 1 s, although at pitch 1.25 the clip sounds for
    // only 0.4 s. It is still there after 90 frames (1.406 s) and gone after 13 more (1.609 s).
    Frames(1.4f);
    EXPECT_NE(world->find("TempAudio"), nullptr);
    Frames(0.2f);
    EXPECT_EQ(world->find("TempAudio"), nullptr);
}

TEST_F(Sound, SwitchesStoreTheirValueAndTheMusicFollows) {
    SoundEffectsHelper& sfx = Start();
    // Twenty seconds, so the track can't reach its end in this test and set off the repeat by
    // itself.
    MusicSource().setClip(ClipOf(20, "track"));
    Music().PlayBGM();
    EXPECT_FLOAT_EQ(MusicSource().volume(), 0.5f) << "the component's default until a switch is used";

    sfx.ToggleBgm(false);
    EXPECT_EQ(sfx.bgmVol, 0.0f);
    // The fallback -1 is a value that the switches don't write, so reading 0 shows that the key
    // was really stored and isn't just absent.
    EXPECT_EQ(prefs->getFloat("bgmVol", -1), 0.0f);
    EXPECT_TRUE(Music().isPause);
    Frames(5); // the per-frame repeat must not start it again
    EXPECT_FALSE(MusicSource().isPlaying());
    const double pausedAt = MusicSource().time();

    sfx.ToggleBgm(true);
    EXPECT_EQ(sfx.bgmVol, 1.0f);
    EXPECT_EQ(prefs->getFloat("bgmVol", -1), 1.0f);
    EXPECT_TRUE(MusicSource().isPlaying());
    EXPECT_FLOAT_EQ(MusicSource().volume(), 1.0f);
    EXPECT_NEAR(MusicSource().time(), pausedAt, 1e-6) << "the track goes on where it was paused";

    sfx.MakeCheersSound(0.4f);
    // The switch is looked at when an effect starts; it doesn't reach into sources that are
    // already sounding.
    sfx.ToggleSfx(false);
    EXPECT_EQ(sfx.sfxVol, 0.0f);
    EXPECT_EQ(prefs->getFloat("sfxVol", -1), 0.0f);
    EXPECT_TRUE(Source("CheersSFX").isPlaying()) << "what plays goes on";
    sfx.ToggleSfx(true);
    EXPECT_EQ(prefs->getFloat("sfxVol", -1), 1.0f);
}

TEST_F(Sound, TitleSwitchesShowAndKeepTheStoredStateOverARestart) {
    Start();
    eng::Toggle& music = *world->find("ToggleMusic")->getComponent<eng::Toggle>();
    eng::Toggle& effects = *world->find("ToggleSound")->getComponent<eng::Toggle>();
    // With nothing stored both switches show on: the music's default volume of 0.5 counts as on,
    // just as the 1 that a switch writes does.
    EXPECT_TRUE(music.isOn());
    EXPECT_TRUE(effects.isOn());
    music.onClick();
    effects.onClick();
    EXPECT_EQ(prefs->getFloat("bgmVol", -1), 0.0f);
    EXPECT_EQ(prefs->getFloat("sfxVol", -1), 0.0f);

    // The two toggles taken above died with the old world, which is why they are looked up anew
    // below.
    SoundEffectsHelper& sfx = Start(); // the next run
    EXPECT_EQ(sfx.bgmVol, 0.0f);
    EXPECT_EQ(sfx.sfxVol, 0.0f);
    EXPECT_FALSE(world->find("ToggleMusic")->getComponent<eng::Toggle>()->isOn());
    EXPECT_FALSE(world->find("ToggleSound")->getComponent<eng::Toggle>()->isOn());
    EXPECT_TRUE(Music().isPause);
    EXPECT_NE(MusicSource().clip(), nullptr) << "a track is chosen, only paused";
    Frames(5);
    EXPECT_FALSE(MusicSource().isPlaying());
    sfx.MakeButtonSound();
    EXPECT_FALSE(Source("SFX").isPlaying());

    // This click starts the track chosen at load, so the volume goes from the stored 0 to the
    // switch's 1 and not to the default 0.5.
    world->find("ToggleMusic")->getComponent<eng::Toggle>()->onClick();
    EXPECT_TRUE(MusicSource().isPlaying());
    EXPECT_FLOAT_EQ(MusicSource().volume(), 1.0f);

    // A stored value the switches never write is not trusted.
    prefs->setFloat("bgmVol", 7);
    // The result is the default, neither the stored 7 nor a value clamped to 1.
    EXPECT_EQ(Start().bgmVol, 0.5f);
}

TEST_F(Sound, MusicRepeatsAfterAThreeSecondGapScheduledOnce) {
    Start();
    SoundManager& music = Music();
    music.SoundGame = {ClipOf(2, "short")};
    music.ChangeSound(SoundType::SoundGame);
    EXPECT_TRUE(MusicSource().isPlaying());
    // The two-second track ended 0.25 s ago. Asking for the time tells a scheduled start from a
    // real one: both count as playing, but the scheduled one stands at 0.
    Frames(2.25f); // the track has ended; the repeat is scheduled
    EXPECT_TRUE(MusicSource().isPlaying()) << "a scheduled start counts as playing";
    EXPECT_DOUBLE_EQ(MusicSource().time(), 0.0);
    // Started 3 s after the end was noticed (a frame late at most), not pushed back each frame.
    Frames(3.25f);
    EXPECT_GT(MusicSource().time(), 0.0);
    // 5.5 s have passed; less the 2 s track and the 3 s gap, the repeat is 0.5 s in. Had each
    // frame scheduled the start anew, it would still stand at 0.
    EXPECT_NEAR(MusicSource().time(), 2.25 + 3.25 - 2 - 3, 2.0 * kFrame);
}

TEST_F(Sound, ReloadKeepsOneMusicPlayerPlayingAndDrawsAGameTrack) {
    Start();
    SoundManager* first = &Music();
    // Thirty seconds each, far more than the 24 frames of the loop, so a change of track can come
    // only from a load.
    Clip tracks[] = {ClipOf(30, "a"), ClipOf(30, "b"), ClipOf(30, "c")};
    first->SoundGame.assign(std::begin(tracks), std::end(tracks));
    first->ChangeSound(SoundType::SoundGame);
    EXPECT_EQ(first->currentSoundType, SoundType::SoundGame);
    std::vector<std::string> drawn;
    for (int load = 0; load < 12; ++load) {
        // Every load brings another SoundManager out of the scene file. Afterwards there must be
        // just one, at the same address as before, or the tracks assigned above would be lost
        // along with it.
        world->loadScene("Scene1");
        world->frame(kFrame);
        world->frame(kFrame);
        ASSERT_EQ(&Music(), first);
        int players = 0;
        for (auto& root : world->roots())
            if (root->getComponent<SoundManager>()) ++players;
        EXPECT_EQ(players, 1);
        EXPECT_TRUE(MusicSource().isPlaying());
        drawn.push_back(MusicSource().clip()->name());
    }
    // std::unique drops only neighbouring duplicates, so the names are sorted first. If the draw
    // is even, twelve loads giving one and the same track have a chance of 3 / 3^12, or 1 in
    // 177147.
    std::sort(drawn.begin(), drawn.end());
    EXPECT_GT(std::unique(drawn.begin(), drawn.end()) - drawn.begin(), 1) << "a new draw each load";

    // An index past the end takes the last track: 7 with three tracks gives index 2.
    first->ChangeSoundGame(7);
    EXPECT_EQ(MusicSource().clip(), tracks[2]);
    first->ChangeSoundGame(0);
    EXPECT_EQ(MusicSource().clip(), tracks[0]);
    first->RaiseBGMVol();
    EXPECT_FLOAT_EQ(MusicSource().volume(), 1.0f);
    first->ResetBGMVol();
    EXPECT_FLOAT_EQ(MusicSource().volume(), 0.5f);
}

// On a device, the effects are made ahead off the main thread and of the five tracks only
// the one that plays is made; its samples then live in the device's buffer alone.
TEST(SoundOnADevice, TheEffectsAreMadeAheadAndOnlyThePlayingTrack) {
    ASSERT_TRUE(kQuietAudio);
    eng::AudioEngine& engine = eng::AudioEngine::restart(eng::AudioBackendKind::OpenAL);
    // Leaves before FreshGame() and the world, so a skipped run has no game state to put back.
    if (engine.silent()) GTEST_SKIP() << "OpenAL's null driver did not open here";
    FreshGame();
    {
        // The inner block destroys the world, and with it the sources, before the statics are
        // reset and the engine is shut down below.
        eng::World world(3);
        ASSERT_TRUE(world.loadSceneNow("Scene1"));
        world.frame(1.0f / 60);
        ASSERT_TRUE(SoundManager::Instance && SoundEffectsHelper::Instance);
        SoundManager& music = *SoundManager::Instance;
        ASSERT_TRUE(music.audioSource && music.audioSource->clip());
        const Clip playing = music.audioSource->clip();
        EXPECT_TRUE(music.audioSource->isPlaying()) << "waiting for its samples counts as playing";
        // The samples are made on another thread and the device plays in real time, so frames
        // alone don't help and the loop really sleeps. It ends as soon as the track moves, and
        // gives up after 500 rounds, at least five seconds.
        for (int i = 0; i < 500 && music.audioSource->time() <= 0; ++i) {
            world.frame(1.0f / 60);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_GT(music.audioSource->time(), 0) << "the track starts once made";
        EXPECT_LT(music.audioSource->time(), 1.0) << "from its beginning";
        EXPECT_TRUE(engine.canStart(*playing));
        EXPECT_FALSE(playing->ready()) << "the device's buffer is the one copy";
        std::vector<Clip> tracks = music.SoundGame;
        tracks.push_back(music.SoundIntro);
        tracks.push_back(music.SoundShop);
        // Three game tracks plus the intro and the shop track. The count guards the loop below,
        // which would pass without checking much if the lists were short.
        ASSERT_EQ(tracks.size(), 5u);
        for (const Clip& t : tracks) {
            if (t == playing) continue;
            SCOPED_TRACE(t->name());
            EXPECT_FALSE(t->ready());
            EXPECT_FALSE(engine.canStart(*t));
        }
        SoundEffectsHelper& sfx = *SoundEffectsHelper::Instance;
        const std::vector<Clip> effects = {sfx.buttonClip, sfx.collectCoinClip, sfx.bombClip, sfx.cheersClip,
                                           sfx.sfxTimer, sfx.step};
        // No frames are run here: the effects get ready off the main thread without the world's
        // help. The wait has the same limit of about five seconds.
        for (int i = 0; i < 500 && !std::all_of(effects.begin(), effects.end(), [](const Clip& c) { return c->ready(); });
             ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        for (const Clip& e : effects) {
            ASSERT_TRUE(e);
            EXPECT_TRUE(engine.canStart(*e)) << e->name();
        }
    }
    GameManager::ResetStaticsForTests();
    eng::AudioEngine::shutdown();
    eng::Resources::setRoot("assets");
}

} // namespace
