#include "levels/ThemeManager.h"

// Filled in by the visual themes feature; the level keeps its authored look until then.
void ThemeManager::SetBGTheme(int) {}
void ThemeManager::SetMeshLand(eng::GameObject&, int) {}
void ThemeManager::SetPortalColor(eng::Transform&, int) {}
