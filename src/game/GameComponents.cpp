/*
 * Registers component types under the names that scene and prefab files use, each with the members
 * those files may set. The engine modules come first, then the types registered directly here,
 * then the game modules through their own functions.
 */
#include "game/GameComponents.h"

#include "game/GameManager.h"

#include "audio/AudioComponents.h"
#include "drawing/DrawingComponents.h"
#include "levels/LevelManager.h"
#include "levels/LevelPack.h"
#include "levels/ThemeManager.h"
#include "objects/ObjectsComponents.h"
#include "services/ServicesComponents.h"
#include "ui/InterfaceComponents.h"
#include "vehicle/VehicleComponents.h"

#include "game/GameButton.h"

#include "engine/audio/AudioSystem.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/RenderComponents.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/ui/UiComponents.h"

// The engine's modules first: game fields name their types (cameras, images, clips).
void RegisterGameComponents() {
    // The render module has to come before the interface module, whose registration requires it.
    eng::registerRenderComponents();
    eng::registerUiComponents();
    eng::registerAudioComponents();
    eng::registerPhysicsComponents();
    auto& r = eng::ComponentRegistry::instance();
    // The strings are what the files contain, the member pointers are where the values go. A C++
    // member can be renamed freely while its string stays; changing the string cuts off files that
    // still use the old one.
    r.add<GameButton>("GameButton").field("onClick", &GameButton::onClick);
    r.add<LevelManager>("LevelManager").field("listLevel", &LevelManager::listLevel);
    r.add<LevelPack>("LevelPack").field("posPlayer", &LevelPack::posPlayer);
    r.add<ThemeManager>("ThemeManager")
        .field("matLevels", &ThemeManager::matLevels)
        .field("portalMaterials", &ThemeManager::portalMaterials)
        .field("sprLevels", &ThemeManager::sprLevels)
        .field("helpColors", &ThemeManager::helpColors)
        .field("bg", &ThemeManager::bg);
    // Only members listed here can be set from a file, so a new scene reference needs its line in
    // this chain. Run-time state such as timers stays out. A reference that a scene leaves empty
    // is allowed for in places: GameManager tests camera, motor and darkOverlay before using them.
    r.add<GameManager>("GameManager")
        .field("camera", &GameManager::camera)
        .field("motor", &GameManager::motor)
        .field("padDrawLine", &GameManager::padDrawLine)
        .field("padDraw", &GameManager::padDraw)
        .field("LevelPar", &GameManager::LevelPar)
        .field("winEffect", &GameManager::winEffect)
        .field("theme", &GameManager::theme)
        .field("darkOverlay", &GameManager::darkOverlay)
        .field("titleLogo", &GameManager::titleLogo)
        .field("buttonNext", &GameManager::buttonNext)
        .field("buttonPlay", &GameManager::buttonPlay)
        .field("buttonRetry", &GameManager::buttonRetry)
        .field("buttonRetryCircle", &GameManager::buttonRetryCircle)
        .field("buttonRetryHelp", &GameManager::buttonRetryHelp)
        .field("happyEmoji", &GameManager::happyEmoji)
        .field("sadEmoji", &GameManager::sadEmoji)
        .field("ribbon", &GameManager::ribbon)
        .field("buttonHelp", &GameManager::buttonHelp)
        .field("buttonReset", &GameManager::buttonReset)
        .field("popupHelp", &GameManager::popupHelp);
    // These modules keep their own lists, so a new type is added there and only a new module needs
    // a call here. RegisterAudioComponents() belongs to the game and is separate from
    // eng::registerAudioComponents() above.
    RegisterVehicleComponents();
    RegisterDrawingComponents();
    RegisterObjectsComponents();
    RegisterInterfaceComponents();
    RegisterAudioComponents();
    RegisterServicesComponents();
}
