#pragma once

#include <cstdint>
#include <vector>

#include "sound_table.h"

namespace talvo::codegen {

inline constexpr int kSampleRate = 44100;

// Samples of one tone: its length in seconds times the rate, truncated. Each
// tone is counted on its own, so a sound may be a sample or two shorter than
// its total length would give.
int tone_sample_count(const Tone& tone);

// Signed 16-bit samples whose largest magnitude is the sound's peak level.
std::vector<std::int16_t> render_sound(const SoundSpec& sound);

}  // namespace talvo::codegen
