#include "levels/LevelManager.h"

#include "progress/PlayerDataManager.h"

#include "engine/core/Log.h"

#include <algorithm>
#include <climits>
#include <cmath>

LevelManager* LevelManager::Instance = nullptr;

void LevelManager::awake() { Instance = this; }

void LevelManager::onDestroy() {
    if (Instance == this) Instance = nullptr;
}

int LevelManager::TemplateIndex(int level, int count) {
    if (count <= 0) return -1;
    level = std::max(level, 0); // a level below zero would index before the list
    if (level <= count - 1) return level;
    int loop = count - INTRO_LEVEL_COUNT;
    if (loop <= 0) return level % count; // a catalogue without a loop part cycles whole
    return INTRO_LEVEL_COUNT + (level - count) % loop;
}

int LevelManager::LoopIndex(int level, int count) {
    int loop = count - INTRO_LEVEL_COUNT;
    if (loop <= 0) return count > 0 ? static_cast<int>(std::min<long long>(std::max(level, 0) / count + 1LL, INT_MAX)) : 1;
    // Clamped before subtracting: a level number near the lowest int must not overflow.
    float passes = static_cast<float>(std::max(level, INTRO_LEVEL_COUNT) - INTRO_LEVEL_COUNT + 1) / static_cast<float>(loop);
    // Near the highest int the float rounds up past it; the conversion would overflow.
    float loops = std::ceil(passes);
    return loops >= 2147483648.0f ? INT_MAX : static_cast<int>(loops);
}

LevelPack* LevelManager::GetLevelPack() const {
    int i = TemplateIndex(PlayerDataManager::Instance().GetCurrentLevel(), static_cast<int>(listLevel.size()));
    if (i < 0) return nullptr;
    const auto& chosen = listLevel[static_cast<size_t>(i)];
    for (const auto& entry : listLevel)
        if (&entry != &chosen && entry.path() != chosen.path()) entry.release();
    return chosen.get();
}

int LevelManager::GetPrefabIndex() const {
    return TemplateIndex(PlayerDataManager::Instance().GetCurrentLevel(), static_cast<int>(listLevel.size())) + 1;
}

int LevelManager::GetLoopIndex() const {
    return LoopIndex(PlayerDataManager::Instance().GetCurrentLevel(), static_cast<int>(listLevel.size()));
}

void LevelManager::AddLevelSize() {
    eng::Log::info("game", "Add level list");
    listLevel.insert(listLevel.begin(), eng::PrefabRef<LevelPack>());
}
