#pragma once

#include <string>
#include <string_view>

namespace talvo {

// The verb key of one Explorer class.
std::string context_menu_verb_key(std::string_view explorer_class);

// Writes the verb, caption, icon and command under the key; outside texts go
// through ps_quote.
std::string context_menu_script(std::string_view verb_key, std::string_view exe,
                                std::string_view placeholder);

// Registers "Analyser avec TALVO Antivirus" for folders, folder backgrounds and
// drives when the executable differs from the one `.shellmenu_exe` remembers.
// Never reports a failure: a registration that stopped is tried again at the
// next start.
void register_context_menu();

}  // namespace talvo
