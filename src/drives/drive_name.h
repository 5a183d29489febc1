#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace talvo {

// The drive a page or command-line text names: surrounding white space
// trimmed and every trailing separator removed. A Windows drive text ("e",
// "E:", " e:\ ") loses one colon and gives its upper-case letter; on this host
// drives are mount points, so an absolute path gives itself ("/" for the
// root). Anything else gives none ("E::", "EF", "1:", "").
std::optional<std::string> drive_letter_of(std::string_view text);

// The mount text without its trailing separators, as messages show it.
std::string short_mount(std::string_view mount);

// "La clé {mount}" for a drive without a real name, else
// "La clé « {name} » ({mount})".
std::string usb_key_label(std::string_view mount, std::string_view name);

}  // namespace talvo
