/*
 * Holds the page's sounds as fixed lists of tones played back to back. Frequencies are in hertz
 * and lengths in seconds. render_sound later scales each sound so its loudest sample sits at
 * peak_level of full scale.
 */
#include "sound_table.h"

namespace talvo::codegen {
namespace {

constexpr Tone kNotification[] = {{988, 0.18}};
constexpr Tone kScanComplete[] = {{880, 0.14}, {587, 0.34}};
constexpr Tone kWarning[] = {{440, 0.14}, {370, 0.22}};
constexpr Tone kError[] = {{300, 0.10}, {196, 0.26}};
constexpr Tone kUsbDetected[] = {{659, 0.10}, {988, 0.18}};
// The last tone holds full level for half its length before fading.
constexpr Tone kSuccess[] = {{523, 0.10}, {659, 0.10}, {784, 0.30, false, true}};
// The silent {0, 0.06} tone is a gap between the two fluttered tones.
constexpr Tone kThreatDetected[] = {{220, 0.16, true}, {0, 0.06}, {220, 0.22, true}};
constexpr Tone kWelcome[] = {{523, 0.10}, {659, 0.10}, {784, 0.12}, {1047, 0.35, false, true}};

constexpr SoundSpec kSounds[] = {
    {"notification", 0.47, kNotification},
    {"scan_complete", 0.65, kScanComplete},
    {"warning", 0.50, kWarning},
    {"error", 0.55, kError},
    {"usb_detected", 0.43, kUsbDetected},
    {"success", 0.77, kSuccess},
    {"threat_detected", 0.90, kThreatDetected},
    {"welcome", 0.77, kWelcome},
};

}  // namespace

std::span<const SoundSpec> sound_table() {
  return kSounds;
}

}  // namespace talvo::codegen
