/*
 * Checks how notices are built and turned into the popup's JSON payload. In both cases the five
 * keys kind, title, body, action and action_label appear in that order, empty ones included, while
 * cause and tell_pages stay out.
 */
#include "notices/notice.h"

#include <gtest/gtest.h>

namespace talvo {
namespace {

TEST(Notification, PayloadHasAllFiveKeysInOrder) {
  const Notice plain = build_notice("ok", "Analyse terminée", "Aucune menace.");
  EXPECT_EQ(to_compact_json(notice_to_value(plain)),
            R"({"kind":"ok","title":"Analyse terminée","body":"Aucune menace.","action":"",)"
            R"("action_label":""})");
  // set_notice_action returns a notice with the action and its label set and the other fields as
  // before.
  const Notice with_button = set_notice_action(plain, "scan", "Analyser");
  EXPECT_EQ(with_button.action, "scan");
  EXPECT_EQ(with_button.action_label, "Analyser");
  EXPECT_EQ(with_button.title, "Analyse terminée");
}

// The cause and the pages stay out of the popup's payload.
TEST(Notification, BlockedThreatOpensTheQuarantineAndTellsThePages) {
  const Notice notice = blocked_threat_notice("⚠️ Menace bloquée", "/home/u/x.exe");
  // blocked_threat_notice uses the path as body, offers an "open" action, and marks the cause
  // routine with tell_pages set.
  EXPECT_EQ(notice, (Notice{.kind = "threat",
                            .title = "⚠️ Menace bloquée",
                            .body = "/home/u/x.exe",
                            .action = "open",
                            .action_label = "Ouvrir",
                            .cause = NoticeCause::routine,
                            .tell_pages = true}));
  EXPECT_EQ(to_compact_json(notice_to_value(notice)),
            R"({"kind":"threat","title":"⚠️ Menace bloquée","body":"/home/u/x.exe",)"
            R"("action":"open","action_label":"Ouvrir"})");
}

}  // namespace
}  // namespace talvo
