#pragma once

#include <span>
#include <string_view>

namespace talvo::codegen {

// One part of a sound. A frequency of 0 is silence.
struct Tone {
  double frequency;
  double seconds;
  bool flutter = false;    // rapid amplitude flutter
  bool hold_half = false;  // full level for half its length, then the fade
};

struct SoundSpec {
  std::string_view name;  // file name without ".wav"
  double peak_level;      // share of full scale
  std::span<const Tone> tones;
};

// The eight sounds of the page.
std::span<const SoundSpec> sound_table();

}  // namespace talvo::codegen
