/*
 * Reads one mail, or a mailbox of them, for scanning. A source past the mailbox size is counted as
 * unscanned as a whole. Otherwise the lines from SourceLines go to a MailWalk one at a time until
 * a visitor reports a find or the lines run out.
 */
#include "engine/mail_parts.h"

#include <gmime/gmime.h>

#include <mutex>
#include <optional>

#include "engine/mail_walk.h"
#include "engine/source_lines.h"

namespace talvo {
namespace {

void init_gmime_once() {
  static std::once_flag once;
  // GMime is set up once per process, even when several scanning threads reach this together.
  std::call_once(once, [] { g_mime_init(); });
}

}  // namespace

void read_mail_parts(const ContainerSource& source, bool mailbox, MemberBudget& budget,
                     const MemberVisitor& visit) {
  if (source.size > budget.limits.mailbox_bytes) {
    leave_unscanned(budget, {}, past_mail_size(budget.limits));
    return;
  }
  init_gmime_once();
  mail::SourceLines lines(source, budget.room);
  mail::MailWalk walk(mailbox, budget, visit);
  while (!walk.found()) {
    const std::optional<mail::Line> line = lines.next();
    if (!line) break;
    walk.take(*line);
  }
  // A find ends the reading at once, so the part at hand is neither finished nor handed over.
  if (walk.found()) return;
  walk.end();
  // The parts read before a read failure were already handed over by end(); the failure then
  // counts the whole mail as unscanned.
  if (lines.failed()) leave_unscanned(budget, {}, "illisible : la lecture du fichier a échoué");
}

}  // namespace talvo
