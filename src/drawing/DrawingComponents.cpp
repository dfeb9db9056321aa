/*
 * Registers the drawing controller under its type name, with its two object references as named
 * fields.
 */
#include "drawing/DrawingComponents.h"

#include "drawing/DrawPhysycs.h"

#include "engine/core/ComponentRegistry.h"

void RegisterDrawingComponents() {
    eng::ComponentRegistry::instance()
        .add<DrawPhysycs>("DrawPhysycs")
        .field("tutorText", &DrawPhysycs::tutorText)
        .field("parDrawed", &DrawPhysycs::parDrawed);
}
