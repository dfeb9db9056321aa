// The drawing controller's calls into the game controller, kept in one place.
#pragma once

namespace DrawingLinks {
// True once the level run has ended in a win or a loss.
bool IsRunOver();
// Every fan of the level re-checks whether the road blocks its wind.
void CheckFanObstruction();
} // namespace DrawingLinks
