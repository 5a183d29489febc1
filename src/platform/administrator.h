#pragma once

#include <optional>

namespace talvo::platform {

// Whether this process has the administrator's rights: its effective user id is 0.
bool is_administrator();

// Tests choose the answer of is_administrator(); none gives back the real test.
void choose_administrator_answer(std::optional<bool> answer);

}  // namespace talvo::platform
