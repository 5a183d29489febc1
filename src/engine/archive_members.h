#pragma once

#include "engine/container_kind.h"
#include "engine/member_limits.h"

namespace talvo {

// Hands each regular file of the archive to the visitor, decoded by libarchive
// in memory: nothing is written to disk and no outside program is run. An
// encrypted or broken member, and one past a limit, adds to the budget's
// `unscanned` instead, with libarchive's own error text where it has one; a
// member longer than the member cap is matched up to the cap and counted too.
// A broken archive stops at the point it breaks, and one that yields no
// member at all is counted as unreadable.
void read_archive_members(ContainerKind kind, const ContainerSource& source, MemberBudget& budget,
                          const MemberVisitor& visit);

}  // namespace talvo
