/*
 * Checks the shared slot that holds the notice sink. offer_notice hands each notice whole to the
 * sink set with set_notice_sink and drops it when the slot is empty. It keeps a throwing sink's
 * exception from the caller and calls the sink outside the slot's lock, so the sink may replace
 * itself. RecordedNotices records what reaches the slot while it lives.
 */
#include "notices/notice_sink.h"

#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "kit/recorded_notices.h"

namespace talvo {
namespace {

const Notice kFinished{.kind = "ok",
                       .title = "Analyse terminée",
                       .body = "Analyse : 3 fichiers analysés, aucune menace.",
                       .cause = NoticeCause::user_task};

TEST(NoticeSink, ANoticeReachesTheSinkWhole) {
  const test::RecordedNotices recorded;
  const Notice threat = blocked_threat_notice("⚠️ Menace bloquée", "/home/u/x.exe");
  offer_notice(kFinished);
  offer_notice(threat);
  EXPECT_EQ(recorded.notices(), (std::vector<Notice>{kFinished, threat}));
}

TEST(NoticeSink, WithoutASinkANoticeIsDroppedNotKept) {
  set_notice_sink({});
  // A notice offered while the slot is empty is not delivered to a sink installed afterwards.
  offer_notice(kFinished);
  const test::RecordedNotices recorded;
  EXPECT_TRUE(recorded.notices().empty());
}

TEST(NoticeSink, AFailingSinkNeverReachesTheCaller) {
  set_notice_sink([](const Notice&) { throw std::runtime_error("pas d’affichage"); });
  EXPECT_NO_THROW(offer_notice(kFinished));
  // Clears the throwing sink so it cannot reach later tests through the shared slot.
  set_notice_sink({});
}

// The sink runs outside the slot's lock: it may replace itself.
TEST(NoticeSink, ASinkMayClearItself) {
  int calls = 0;
  set_notice_sink([&calls](const Notice&) {
    ++calls;
    set_notice_sink({});
  });
  offer_notice(kFinished);
  offer_notice(kFinished);
  // One call: the first run emptied the slot, so the second offer was dropped.
  EXPECT_EQ(calls, 1);
}

TEST(NoticeSink, NoticesFromOtherThreadsAreKept) {
  const test::RecordedNotices recorded;
  std::thread first([] { offer_notice(kFinished); });
  std::thread second([] { offer_notice(kFinished); });
  first.join();
  second.join();
  // Both threads' notices arrive, in whatever order.
  EXPECT_EQ(recorded.notices().size(), 2u);
}

}  // namespace
}  // namespace talvo
