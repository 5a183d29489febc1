/*
 * Turns which protections are running into the start-up notice text and the setup log line.
 */
#include "shell/running_protection.h"

namespace talvo {

StartupNoticeText startup_notice_text(const RunningProtection& running) {
  // Real-time protection alone decides the ok kind and the protected title; the USB watch only
  // changes the body.
  if (running.realtime && running.drive_watch) {
    return {"ok", "Vous êtes protégé",
            "TALVO Antivirus est actif : protection en temps réel et surveillance USB en cours."};
  }
  if (running.realtime) {
    return {"ok", "Vous êtes protégé",
            "TALVO Antivirus est actif : protection en temps réel en cours."};
  }
  const std::string title = "TALVO Antivirus est actif";
  if (running.drive_watch) {
    return {"info", title, "Surveillance USB en cours ; la protection en temps réel est inactive."};
  }
  return {"info", title,
          "La protection en temps réel est inactive : lancez vos analyses depuis la fenêtre "
          "principale."};
}

// Only real-time protection counts here; the USB watch is not mentioned.
std::string setup_done_log_line(const RunningProtection& running) {
  return running.realtime ? "setup: terminé — protection active"
                          : "setup: terminé — protection en temps réel inactive";
}

}  // namespace talvo
