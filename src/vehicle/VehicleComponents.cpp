#include "vehicle/VehicleComponents.h"

#include "engine/core/ComponentRegistry.h"

void RegisterVehicleComponents() {}
