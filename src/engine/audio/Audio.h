// Audio module: clips (WAV files or synthesised samples), audio sources with one-shot
// overlays and starts scheduled on the audio clock, and the engine that picks one
// backend per run: OpenAL Soft when a device opens, else a silent backend that keeps
// the same clock, positions and flags (PADRIDE_AUDIO=silent forces it).
//
// Contract: main thread only; the audio clock is seconds in double precision running
// in real time (or stepped by the frame in headless runs, see AudioEngine). Sound
// never fails a caller: a missing clip plays nothing, a missing device is silent.
// Engine style: namespace eng, camelCase methods, m-prefixed members.
// Depends on engine_core; OpenAL stays inside OpenAlBackend.cpp.
#pragma once

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioEngine.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/SoundLibrary.h"
