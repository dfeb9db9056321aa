#include "drawing/DrawingLinks.h"

// The game controller fills these in as it lands.
bool DrawingLinks::IsRunOver() {
    return false;
}

void DrawingLinks::CheckFanObstruction() {}
