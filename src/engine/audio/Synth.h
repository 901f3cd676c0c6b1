// Synth: turns a clip recipe into mono samples (-1..1) at a sample rate, so the game has sound
// without any recorded files. Every kind is a small deterministic recipe: the same recipe always
// gives the same samples. Loops (hum, music) end where they begin, so they repeat without a click.
#pragma once

#include "engine/audio/AudioClip.h"

#include <vector>

namespace ip {

std::vector<float> synthesize(const SynthRecipe& recipe, int sampleRate);

} // namespace ip
