#include "audio/AudioComponents.h"

#include "engine/core/ComponentRegistry.h"

void RegisterAudioComponents() {}
