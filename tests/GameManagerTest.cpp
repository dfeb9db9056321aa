// The game controller: level identity, camera framing, the interstitial rule, the
// run's resolution and the statics that carry over scene loads.
#include "game/LevelIdentity.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct IdentityCase {
    const char* placedName;
    int difficulty;
    const char* levelName;
};

TEST(GameManagerLevelIdentity, DifficultyAndNameFromThePlacedCopy) {
    const IdentityCase cases[] = {
        {"Canyon[3](Clone)", 3, "Level Canyon"},
        {"Canyon(Clone)", 0, "Level Canyon"},
        {"Canyon[x](Clone)", 0, "Level Canyon"},
        {"Ramp[-2](Clone)", -2, "Level Ramp"},
        {"Ramp[+1](Clone)", 1, "Level Ramp"},
        {"Ramp[ 2 ](Clone)", 2, "Level Ramp"},
        {"Ramp[](Clone)", 0, "Level Ramp"},
        {"Ramp[2x](Clone)", 0, "Level Ramp"},
        {"Ramp[+-2](Clone)", 0, "Level Ramp"},
        {"Ramp[99999999999](Clone)", 0, "Level Ramp"},
        {"Ramp[2(Clone)", 0, "Level Ramp"},          // no closing bracket
        {"Ramp]2[(Clone)", 0, "Level Ramp]2"},       // brackets the wrong way round
        {"Gap", 0, "Level "},                        // shorter than the copy suffix
    };
    for (const IdentityCase& c : cases) {
        SCOPED_TRACE(c.placedName);
        EXPECT_EQ(level_identity::ParseDifficulty(c.placedName), c.difficulty);
        EXPECT_EQ(level_identity::ParseName(c.placedName), c.levelName);
    }
}

TEST(GameManagerLevelIdentity, CaptionCountsFromOne) {
    EXPECT_EQ(level_identity::Caption(0), "LEVEL 1");
    EXPECT_EQ(level_identity::Caption(41), "LEVEL 42");
}

TEST(GameManagerLevelIdentity, MakeCarriesCatalogueNumbersAndNormalType) {
    LevelIdentity id = level_identity::Make(13, 2, "Canyon[1](Clone)");
    EXPECT_EQ(id.levelIndex, 13);
    EXPECT_EQ(id.loopIndex, 2);
    EXPECT_EQ(id.levelDifficulty, 1);
    EXPECT_EQ(id.levelName, "Level Canyon");
    EXPECT_EQ(id.levelType, "normal");
}

} // namespace
