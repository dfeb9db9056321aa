/*
 * Makes four vehicle components known to the engine's shared ComponentRegistry, each under a
 * string name, and ties field names to pointers to members. Call it before anything looks these
 * components up by name.
 */
#include "vehicle/VehicleComponents.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/physics/WheelCollider.h"
#include "vehicle/BikeShadow.h"
#include "vehicle/HeadTrigger.h"
#include "vehicle/Motor.h"
#include "vehicle/WinTrigger.h"

void RegisterVehicleComponents() {
    auto& r = eng::ComponentRegistry::instance();
    r.add<Motor>("Motor")
        .field("motoSound", &Motor::motoSound)
        .field("wheelFL", &Motor::wheelFL)
        .field("wheelFR", &Motor::wheelFR)
        .field("wheelRL", &Motor::wheelRL)
        .field("wheelRR", &Motor::wheelRR)
        .field("sens", &Motor::sens)
        .field("disToGround", &Motor::disToGround)
        .field("sensorWinFar", &Motor::sensorWinFar);
    // Registered with no fields, like WinTrigger below: the registry learns the type and its name,
    // nothing to fill in.
    r.add<HeadTrigger>("HeadTrigger");
    r.add<BikeShadow>("BikeShadow")
        .field("width", &BikeShadow::width)
        .field("depth", &BikeShadow::depth)
        .field("strength", &BikeShadow::strength)
        .field("fadeHeight", &BikeShadow::fadeHeight);
    r.add<WinTrigger>("WinTrigger");
}
