// LevelManager: the level catalogue. Maps the player's level number to a template:
// the first 12 templates are an introduction played once, then the game cycles
// through the 13th to the last without end.
#pragma once

#include "levels/LevelPack.h"

#include "engine/core/Component.h"
#include "engine/core/PrefabRef.h"

#include <vector>

class LevelManager : public eng::Component {
public:
    static constexpr int INTRO_LEVEL_COUNT = 12;

    static LevelManager* Instance;

    // Entry i is template number i + 1. Only the template in play is kept built; the
    // others are read from their files when their turn comes.
    std::vector<eng::PrefabRef<LevelPack>> listLevel;

    void awake() override;
    void onDestroy() override;

    // The template for the progress store's current level; nullptr for an empty catalogue.
    LevelPack* GetLevelPack() const;
    // One-based template number (reported as the level index).
    int GetPrefabIndex() const;
    // 1 during the first pass through the catalogue, then 2, 3, ... per loop.
    int GetLoopIndex() const;
    // Catalogue maintenance, called by no game path: shifts every template up by one.
    void AddLevelSize();

    // The mapping itself, for a level number and a catalogue size.
    static int TemplateIndex(int level, int count);
    static int LoopIndex(int level, int count);
};
