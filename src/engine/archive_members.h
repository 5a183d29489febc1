#pragma once

#include "engine/container_kind.h"
#include "engine/member_limits.h"

namespace talvo {

// Hands each regular file of the archive to the visitor, decoded by libarchive
// in memory: nothing is written to disk and no outside program is run. An
// encrypted or broken member, and one past a limit, adds to the budget's
// `unscanned` instead; a broken archive stops at the point it breaks.
void read_archive_members(ContainerKind kind, const ContainerSource& source, MemberBudget& budget,
                          const MemberVisitor& visit);

}  // namespace talvo
