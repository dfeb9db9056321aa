#include "game/GameComponents.h"

#include "levels/LevelManager.h"
#include "levels/LevelPack.h"

#include "engine/core/ComponentRegistry.h"

void RegisterGameComponents() {
    auto& r = eng::ComponentRegistry::instance();
    r.add<LevelManager>("LevelManager").field("listLevel", &LevelManager::listLevel);
    r.add<LevelPack>("LevelPack").field("posPlayer", &LevelPack::posPlayer);
}
