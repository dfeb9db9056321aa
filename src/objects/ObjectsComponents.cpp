#include "objects/ObjectsComponents.h"

#include "engine/core/ComponentRegistry.h"

void RegisterObjectsComponents() {}
