#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace talvo::platform {

struct NewFileFailure {
  bool name_taken = false;    // something already stands at the name; it was left alone
  bool through_link = false;  // a folder on the way is a link
  std::string text;           // the system error text
};

// Puts a new file with these bytes at `path` and never replaces what stands
// there, a link or a dangling link included. The bytes go to a temporary file
// created exclusively in the target folder, are flushed, and the file is then
// moved to its name in one step that refuses an existing name; readers never
// see a part of the file. The folder is reached one component at a time,
// never through a link (a link on the way refuses the file), so paths of any
// length work and no folder swapped for a link can send the file elsewhere;
// it is not created. The file
// gets `mode` exactly, or 0644 less the umask when none is given.
std::expected<void, NewFileFailure> put_new_file(std::string_view path, std::string_view bytes,
                                                 std::optional<std::uint32_t> mode);

}  // namespace talvo::platform
