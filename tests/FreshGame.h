// A new player on the real game's data: the game's components, the asset folder, an empty
// store, and none of the last test's progress or game state.
#pragma once

#include "game/GameComponents.h"
#include "game/GameManager.h"
#include "progress/PlayerDataManager.h"

#include "engine/core/Resources.h"
#include "engine/prefs/MemoryPreferenceStore.h"
#include "engine/prefs/PreferenceStore.h"

#include <memory>

inline void FreshGame() {
    RegisterGameComponents();
    eng::Resources::setRoot(PADRIDE_ASSET_DIR);
    eng::Prefs::setCurrent(std::make_shared<eng::MemoryPreferenceStore>());
    PlayerDataManager::ResetForTests();
    GameManager::ResetStaticsForTests();
}
