#pragma once

namespace talvo {

// Offers "Analyser avec TALVO Antivirus" in the user's file managers when the
// executable differs from the one `.shellmenu_exe` remembers. Never reports a
// failure: a registration that stopped is tried again at the next start.
void register_context_menu();

}  // namespace talvo
