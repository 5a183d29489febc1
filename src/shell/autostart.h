#pragma once

#include <expected>
#include <string>

namespace talvo {

// The program's autostart entry and the user's choice in the markers. One
// lock serialises every operation below, so the start-up upkeep never undoes
// a choice the user has just made.

// At every start: switches autostart on the very first time, afterwards
// rewrites an entry that starts something else, unless the user switched
// autostart off or removed the entry by other means.
void maintain_autostart();

// The entry exists and is not switched off, whatever it starts; a failure
// when it cannot be read, or, with the reason, when the session could not
// start this executable from its entry (a % in its path).
std::expected<bool, std::string> autostart_enabled();

// Switches, then answers the state read back. Switching on fails, writing
// nothing, when the session could not start this executable from its entry.
std::expected<bool, std::string> set_autostart_job(bool enable);

}  // namespace talvo
