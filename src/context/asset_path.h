#pragma once

#include <array>
#include <string>
#include <string_view>

namespace talvo {

// The path part of an address of the private origin: the scheme and host are
// dropped, and so are the query and the fragment ("index.html#notify" is the
// page "index.html"). An address without "scheme://" is taken as a path already.
std::string_view address_path(std::string_view address);

// A request path made ready for the table: one trailing "/" removed,
// percent-decoded (bytes that are not valid UTF-8 become U+FFFD), one leading
// "/" removed; empty means "index.html". The result has no leading "/" of its
// own unless the request had two.
std::string asset_lookup_path(std::string_view request_path);

// The table keys tried for a lookup path, in order: the path, the path with
// ".html", the path with "/index.html", then the page itself.
std::array<std::string, 4> asset_candidates(std::string_view lookup_path);

}  // namespace talvo
