#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace talvo {

// The drive a page or command-line text names. A drive key gives the bytes of
// the mount point it stands for. Otherwise surrounding white space is trimmed
// and every trailing separator removed: a Windows drive text ("e", "E:",
// " e:\ ") loses one colon and gives its upper-case letter; on this host
// drives are mount points, so an absolute path gives itself ("/" for the
// root). Anything else gives none ("E::", "EF", "1:", "").
std::optional<std::string> drive_letter_of(std::string_view text);

// The key of a drive as the page gets it: the bytes of its mount point in
// lower-case hexadecimal, so that a mount point that is not valid UTF-8 and
// its twin whose text holds U+FFFD stay two drives.
std::string drive_key(std::string_view mount_point);

// The mount point a key stands for; none for a text that is no key.
std::optional<std::string> mount_point_of_key(std::string_view text);

// The text a user reads for a page or command-line text: the mount point of a
// key, made valid UTF-8; any other text as it is.
std::string shown_drive(std::string_view text);

// "La clé {mount}" for a drive without a real name, else
// "La clé « {name} » ({mount})".
std::string usb_key_label(std::string_view mount, std::string_view name);

}  // namespace talvo
