#pragma once

#include "engine/member_limits.h"

namespace talvo {

// Hands the decoded content (base64, quoted-printable and uuencode undone by
// GMime) of every leaf MIME part of the message, or of each message of a
// mailbox, to the visitor; attached messages are opened as well, and so are
// the uuencoded blocks of text parts. The file is read once, line by line
// (LF, CRLF or a lone CR ending them), part after part: boundaries and
// nesting are told as they come, so that no tree of parts is ever built and
// the limits hold before any part is decoded. A multipart whose boundary
// never comes is read as one text part, as mail programs show it. Parts past the nesting depth,
// encrypted parts, parts that cannot be decoded, parts decoded past the member cap and every part
// once the file's part count or decoded budget is spent add to `unscanned`, and so does a mail past
// the limits' mailbox size.
void read_mail_parts(const ContainerSource& source, bool mailbox, MemberBudget& budget,
                     const MemberVisitor& visit);

}  // namespace talvo
