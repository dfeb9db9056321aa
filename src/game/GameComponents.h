// Registers every component type of the engine modules and of the game, with the
// fields scene and prefab files set. Safe to call again (tests, tools).
#pragma once

void RegisterGameComponents();
