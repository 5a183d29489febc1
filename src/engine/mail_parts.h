#pragma once

#include "engine/member_limits.h"

namespace talvo {

// Hands the decoded content (base64, quoted-printable and uuencode undone by
// GMime) of every leaf MIME part of the message, or of each message of a
// mailbox, to the visitor; attached messages are opened as well. The file is
// read once, line by line, part after part: boundaries and nesting are told
// as they come, so that no tree of parts is ever built and the limits hold
// before any part is decoded. Parts past the nesting depth, encrypted parts,
// parts that cannot be decoded, parts decoded past the member cap and every
// part once the file's part count or decoded budget is spent add to
// `unscanned`, and so does a mail past the limits' mailbox size.
void read_mail_parts(const ContainerSource& source, bool mailbox, MemberBudget& budget,
                     const MemberVisitor& visit);

}  // namespace talvo
