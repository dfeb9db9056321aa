// Registers every component type of the game, with the fields scene and prefab files set.
#pragma once

void RegisterGameComponents();
