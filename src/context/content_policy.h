#pragma once

#include <string_view>

namespace talvo {

// Everything comes from the private origin. Sounds are fetched and played
// through blob addresses (audio elements do not play from a custom scheme), and
// the style sheet may inline small images and fonts as data addresses. The
// origin is named beside 'self' because web views differ on whether 'self'
// covers a custom scheme.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self' talvo://localhost; "
    "script-src 'self' talvo://localhost; "
    "style-src 'self' talvo://localhost; "
    "img-src 'self' talvo://localhost data: blob:; "
    "font-src 'self' talvo://localhost data:; "
    "media-src 'self' talvo://localhost blob:; "
    "connect-src 'self' talvo://localhost; "
    "object-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

}  // namespace talvo
