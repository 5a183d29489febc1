#pragma once

#include <functional>
#include <vector>

namespace talvo::test {

// The ids of every child of this process that has not been reaped yet, zombies
// included.
std::vector<int> own_children();

// Checks the condition again and again until it holds; false when it still
// does not after 60 s, which only keeps a fault from hanging the run.
bool eventually(const std::function<bool()>& condition);

}  // namespace talvo::test
