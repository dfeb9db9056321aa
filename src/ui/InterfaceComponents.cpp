/*
 * Defines a registration function with an empty body; calling it registers nothing.
 */
#include "ui/InterfaceComponents.h"

#include "engine/core/ComponentRegistry.h"

void RegisterInterfaceComponents() {}
