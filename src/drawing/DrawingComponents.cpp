#include "drawing/DrawingComponents.h"

#include "engine/core/ComponentRegistry.h"

void RegisterDrawingComponents() {}
