#pragma once

#include "engine/member_limits.h"

namespace talvo {

// Hands the decoded content (base64, quoted-printable and uuencode undone by
// GMime) of every leaf MIME part of the message, or of each message of a
// mailbox, to the visitor; attached messages are opened as well. Encrypted
// parts, and a mail past the limits' mailbox size, add to `unscanned`.
void read_mail_parts(const ContainerSource& source, bool mailbox, MemberBudget& budget,
                     const MemberVisitor& visit);

}  // namespace talvo
