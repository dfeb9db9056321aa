// Replay files and the options that record, replay and pick a level.
#include "game/CommandLine.h"
#include "game/Replay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Sends one replay through Text() and back through Parse(), then compares field by field, so a
// change to either side of the format that the other does not follow shows up here.
TEST(ReplayFile, KeepsEveryFrameExactly) {
    Replay r;
    // The largest unsigned 64-bit value, 2^64 - 1. Reading or writing the seed through a signed
    // integer or a double would not bring it back unchanged.
    r.seed = 18446744073709551615ull;
    r.level = 42;
    // The spaces matter: a parser that took a single word for the name would bring back only
    // "Level".
    r.levelName = "Level Two Pads";
    r.title = true;
    r.width = 720;
    r.height = 1280;
    r.result = "LOSE";
    // These floats need more digits than default stream output gives. 959.99994f is the float just
    // below 960, and six significant digits would turn it into 960. The last frame is a release at
    // a new place, so its 5, 5 has to be written out rather than carried over from the press
    // before it.
    r.frames = {{false, {0, 0}}, {true, {270.123456f, 0.1f}}, {true, {1e-3f, 959.99994f}}, {false, {5, 5}}};
    Replay back;
    std::string error;
    ASSERT_TRUE(Replay::Parse(r.Text(), back, error)) << error;
    EXPECT_EQ(back.seed, r.seed);
    EXPECT_EQ(back.level, 42);
    EXPECT_EQ(back.levelName, "Level Two Pads");
    EXPECT_TRUE(back.title);
    EXPECT_EQ(back.width, 720);
    EXPECT_EQ(back.height, 1280);
    EXPECT_EQ(back.result, "LOSE");
    // An assertion rather than an expectation, because the loop below indexes four frames and must
    // not run on a shorter vector.
    ASSERT_EQ(back.frames.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(back.frames[i].held, r.frames[i].held);
        // Bit for bit, released frames too: a release is where a button gets its click.
        EXPECT_EQ(back.frames[i].position.x, r.frames[i].position.x) << i;
        EXPECT_EQ(back.frames[i].position.y, r.frames[i].position.y) << i;
    }
}

TEST(ReplayFile, AReleaseStaysWhereTheFingerWas) {
    // "0" alone, as older files hold it, is up at the last position; "0 X Y" moves it.
    const std::string text = "padride replay 1\nseed 1\nlevel 1\ntitle 1\nscreen 540 960\nresult PLAY\nframes 6\n"
                             "0\n1 270 130\n0\n0\n0 12.5 40\n0\n";
    Replay r;
    std::string error;
    ASSERT_TRUE(Replay::Parse(text, r, error)) << error;
    // The position carries from row to row, starting at 0, 0 before any touch. The two bare zeros
    // after the press keep 270, 130, while the last one keeps 12.5, 40, which came from a release
    // and not from a press.
    const struct {
        bool held;
        float x, y;
    } want[] = {{false, 0, 0}, {true, 270, 130}, {false, 270, 130}, {false, 270, 130}, {false, 12.5f, 40}, {false, 12.5f, 40}};
    ASSERT_EQ(r.frames.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(r.frames[i].held, want[i].held) << i;
        EXPECT_EQ(r.frames[i].position, eng::Vec2(want[i].x, want[i].y)) << i;
    }
    // Written back, an unmoved release stays a bare "0".
    EXPECT_NE(r.Text().find("1 270 130\n0\n0\n0 12.5 40\n0\n"), std::string::npos) << r.Text();
}

TEST(ReplayFile, FaultsNameTheLine) {
    const std::string head = "padride replay 1\nseed 1\nlevel 3 Level Long Gap\ntitle 0\nscreen 540 960\nresult WIN\n";
    // Each text is valid up to the fault it tests, so an earlier line cannot be the one reported.
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        {"", "line 1: expected \"padride replay 1\""},
        {"padride replay 2\n", "line 1: expected \"padride replay 1\""},
        {"padride replay 1\nseed -4\n", "line 2: seed: expected a whole number"},
        {"padride replay 1\nseed 1\nlevel 0\n", "line 3: level: expected a level number from 1"},
        {"padride replay 1\nseed 1\nscreen 540 960\n", "line 3: expected \"level\""},
        {"padride replay 1\nseed 1\nlevel 1\ntitle yes\n", "line 4: title: expected 0 or 1"},
        {"padride replay 1\nseed 1\nlevel 1\ntitle 0\nscreen 10 960\n", "line 5: screen: expected width and height"},
        {"padride replay 1\nseed 1\nlevel 1\ntitle 0\nscreen 540 960\nresult DRAW\n", "line 6: result: expected WIN"},
        {head + "frames many\n", "line 7: frames: expected a count"},
        {head + "frames 2\n0\n", "line 9: the file ends after 1 of 2 frames"},
        {head + "frames 1\n1 20\n", "line 8: expected \"0\", \"0 X Y\" or \"1 X Y\""},
        {head + "frames 1\n1 20 nan\n", "line 8: expected \"0\", \"0 X Y\" or \"1 X Y\""},
        {head + "frames 1\n1\n", "line 8: expected \"0\", \"0 X Y\" or \"1 X Y\""},
        {head + "frames 1\n0 4\n", "line 8: expected \"0\", \"0 X Y\" or \"1 X Y\""},
        {head + "frames 1\n0 4 4 4\n", "line 8: expected \"0\", \"0 X Y\" or \"1 X Y\""},
        {head + "frames 1\n2 4 4\n", "line 8: expected \"0\", \"0 X Y\" or \"1 X Y\""},
        {head + "frames 1\n0\n1 2 3\n", "line 9: more frames than the header says"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Replay r;
        std::string error;
        EXPECT_FALSE(Replay::Parse(c.text, r, error));
        // Matches part of the message, so the wording after the expected piece can change without
        // breaking the table.
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    // A file that cannot be opened is reported the same way as a malformed one: false, with the
    // reason in the error string.
    Replay r;
    std::string error;
    EXPECT_FALSE(Replay::Load("/nonexistent/run.replay", r, error));
    EXPECT_NE(error.find("cannot be read"), std::string::npos);
}

TEST(CommandLineOptions, LevelRecordReplayAndTheScratchStore) {
    // Taking the vector by value lets the checks below pass plain braced lists of arguments.
    auto parse = [](std::vector<std::string> a) { return CommandLine::parse(a); };
    EXPECT_EQ(parse({"--level", "1"}).level, 1);
    EXPECT_EQ(parse({"--level", "50"}).level, 50);
    const struct {
        std::vector<std::string> args;
        const char* error;
    } bad[] = {
        {{"--level", "0"}, "--level needs a level number from 1"},
        {{"--level", "-3"}, "--level needs a level number from 1"},
        {{"--level"}, "--level needs a value"},
        {{"--record", "a", "--replay", "b"}, "--record and --replay cannot be used together"},
        {{"--replay", "a", "--autoplay"}, "leave out --autoplay"},
    };
    for (const auto& c : bad) {
        // Reads the first argument unchecked, so every row in this table needs at least one.
        SCOPED_TRACE(c.args[0]);
        EXPECT_NE(parse(c.args).error.find(c.error), std::string::npos) << parse(c.args).error;
    }
    // The player's own save is used only by a plain run or when --data-dir names one.
    EXPECT_FALSE(parse({}).Scratch());
    EXPECT_TRUE(parse({"--autoplay"}).Scratch());
    EXPECT_TRUE(parse({"--level", "3"}).Scratch());
    EXPECT_TRUE(parse({"--record", "run.replay"}).Scratch());
    EXPECT_TRUE(parse({"--replay", "run.replay"}).Scratch());
    // Naming a directory outweighs --autoplay, which by itself selects the scratch store.
    EXPECT_FALSE(parse({"--autoplay", "--data-dir", "saves"}).Scratch());
    const std::string usage = CommandLine::usage();
    for (const char* option : {"--level N", "--record FILE", "--replay FILE", "scratch store"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
}

// The picture's samples per pixel: automatic unless a count is given.
TEST(CommandLineOptions, SamplesPerPixel) {
    // A samples value of -1 means automatic. Counts from 1 to 16 are accepted at both ends, with 0
    // and 17 just outside. When the option is repeated the last one wins, so "4" followed by
    // "auto" ends as -1.
    const struct {
        std::vector<std::string> args;
        int samples;
        bool ok;
    } cases[] = {
        {{}, -1, true},
        {{"--samples", "auto"}, -1, true},
        {{"--samples", "4", "--samples", "auto"}, -1, true},
        {{"--samples", "1"}, 1, true},
        {{"--samples", "4"}, 4, true},
        {{"--samples", "16"}, 16, true},
        {{"--samples", "0"}, -1, false},
        {{"--samples", "17"}, -1, false},
        {{"--samples", "four"}, -1, false},
        {{"--samples"}, -1, false},
    };
    for (const auto& c : cases) {
        const CommandLine line = CommandLine::parse(c.args);
        // Calling back() on an empty vector is undefined, so the row without arguments gets a
        // label of its own.
        SCOPED_TRACE(c.args.empty() ? "none" : c.args.back());
        EXPECT_EQ(line.error.empty(), c.ok) << line.error;
        // The count is compared only for accepted rows; the -1 in the failing ones is a filler
        // that is not checked.
        if (c.ok) {
            EXPECT_EQ(line.samples, c.samples);
        }
    }
}

} // namespace
