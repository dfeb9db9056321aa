#include "services/ServicesComponents.h"

#include "engine/core/ComponentRegistry.h"

void RegisterServicesComponents() {}
