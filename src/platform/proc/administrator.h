#pragma once

#include <optional>

namespace talvo::platform {

// Whether this process has administrator rights: its effective user id is 0.
// Asked again at every call, never cached.
bool is_admin();

// Makes is_admin answer `answer` for the whole process from now on; none
// gives the real answer back. Only tests choose: the program never calls it.
void choose_admin_answer(std::optional<bool> answer);

}  // namespace talvo::platform
