#pragma once

#include <vector>

namespace talvo::test {

// The ids of every child of this process that has not been reaped yet, zombies
// included.
std::vector<int> own_children();

}  // namespace talvo::test
