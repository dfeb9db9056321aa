/*
 * Registers five level-object component types with the engine's registry under fixed string names;
 * Fan additionally exposes its obstructable member as a named field.
 */
#include "objects/ObjectsComponents.h"

#include "engine/core/ComponentRegistry.h"
#include "objects/Bomb.h"
#include "objects/Coin.h"
#include "objects/Fan.h"
#include "objects/Portal.h"
#include "objects/Spring.h"

void RegisterObjectsComponents() {
    auto& r = eng::ComponentRegistry::instance();
    r.add<Coin>("Coin");
    r.add<Bomb>("Bomb");
    r.add<Portal>("Portal");
    r.add<Spring>("Spring");
    r.add<Fan>("Fan").field("obstructable", &Fan::obstructable);
}
