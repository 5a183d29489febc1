/*
 * Synthesises each sound as sine tones joined end to end. Each tone restarts its phase and its
 * envelope at its own first sample. The joined wave is then normalised so its largest magnitude
 * maps to the sound's peak level on the signed 16-bit scale.
 */
#include "tone_synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace talvo::codegen {
namespace {

constexpr double kAttackSeconds = 0.003;
constexpr double kFlutterHertz = 30.0;
constexpr double kFullScale = 32767.0;

// Rises to full level within the attack, then fades linearly to silence at the
// last sample (after holding full level for half the tone when asked).
double envelope(const Tone& tone, int index, int count) {
  // The attack is int(0.003 × 44100) = 132 samples. With hold_half, a tone of count samples stays
  // at full level until count / 2, otherwise until sample 132. The fade then ends at exactly 0 on
  // sample count - 1.
  const int attack = static_cast<int>(kAttackSeconds * kSampleRate);
  if (index < attack) return double(index) / attack;
  const int fade_start = tone.hold_half ? std::max(attack, count / 2) : attack;
  if (index < fade_start) return 1.0;
  const int fade_length = count - 1 - fade_start;
  // A tone too short to leave any fade after its start gives 0 instead of dividing by zero or a
  // negative length.
  return fade_length <= 0 ? 0.0 : double(count - 1 - index) / fade_length;
}

// Between 0.1 and 1, at full depth when the attack ends.
double flutter(int index) {
  // since_attack is 0 at sample 132, where the cosine is 1 and the factor is 0.55 + 0.45 = 1. Its
  // lowest value is 0.55 - 0.45 = 0.1.
  const double since_attack = (index - kAttackSeconds * kSampleRate) / kSampleRate;
  return 0.55 + 0.45 * std::cos(2 * std::numbers::pi * kFlutterHertz * since_attack);
}

void append_tone(std::vector<double>& wave, const Tone& tone) {
  const int count = tone_sample_count(tone);
  for (int i = 0; i < count; ++i) {
    // Silent tones push zeros for their full length and skip the envelope and the flutter.
    if (tone.frequency == 0) {
      wave.push_back(0.0);
      continue;
    }
    double value = std::sin(2 * std::numbers::pi * tone.frequency * i / kSampleRate);
    value *= envelope(tone, i, count);
    if (tone.flutter) value *= flutter(i);
    wave.push_back(value);
  }
}

}  // namespace

int tone_sample_count(const Tone& tone) {
  // The literal 44100.0 is the same rate as kSampleRate.
  return static_cast<int>(tone.seconds * 44100.0);
}

std::vector<std::int16_t> render_sound(const SoundSpec& sound) {
  std::vector<double> wave;
  for (const Tone& tone : sound.tones) append_tone(wave, tone);

  double largest = 0;
  for (const double value : wave) largest = std::max(largest, std::abs(value));
  // An all-silent sound gets a scale of 0, which avoids dividing by zero, so every sample is 0.
  // For a peak level of 0.5, the loudest sample becomes lround(16383.5) = 16384, because lround
  // rounds halves away from zero.
  const double scale = largest == 0 ? 0 : sound.peak_level * kFullScale / largest;

  std::vector<std::int16_t> samples;
  samples.reserve(wave.size());
  for (const double value : wave) {
    samples.push_back(static_cast<std::int16_t>(std::lround(value * scale)));
  }
  return samples;
}

}  // namespace talvo::codegen
