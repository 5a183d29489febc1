#pragma once

#include <string_view>

namespace talvo {

// 1 to 256 bytes, each an ASCII letter or digit or one of " _.-@$#{}". Such a
// name holds no quote, so it may travel as one argument to the worker.
bool is_valid_service_name(std::string_view name);

// The service's program (the command's first word, quotes at the start
// removed) lies outside the folders the operating system installs its own
// programs in: /usr (but for /usr/local), /bin, /sbin and /lib*. An empty
// command is the system's.
bool is_third_party_service(std::string_view path);

// The text, already lower-cased by the caller, contains "talvo".
bool is_own_service_name(std::string_view lowered);

// A unit the desktop cannot do without: the message bus, systemd's own
// units, the display managers, the network manager, udisks2 and polkit.
bool is_critical_service(std::string_view name);

}  // namespace talvo
