#include "game/GameComponents.h"

#include "audio/AudioComponents.h"
#include "drawing/DrawingComponents.h"
#include "levels/LevelManager.h"
#include "levels/LevelPack.h"
#include "objects/ObjectsComponents.h"
#include "services/ServicesComponents.h"
#include "ui/InterfaceComponents.h"
#include "vehicle/VehicleComponents.h"

#include "engine/core/ComponentRegistry.h"

void RegisterGameComponents() {
    auto& r = eng::ComponentRegistry::instance();
    r.add<LevelManager>("LevelManager").field("listLevel", &LevelManager::listLevel);
    r.add<LevelPack>("LevelPack").field("posPlayer", &LevelPack::posPlayer);
    RegisterVehicleComponents();
    RegisterDrawingComponents();
    RegisterObjectsComponents();
    RegisterInterfaceComponents();
    RegisterAudioComponents();
    RegisterServicesComponents();
}
