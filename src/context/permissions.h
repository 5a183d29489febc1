#pragma once

#include <span>
#include <string_view>

namespace talvo {

// Framework operations a page may call, grouped as the desktop layer groups
// them. An operation is named "group:operation", e.g. "window:hide".
struct OperationGroup {
  std::string_view name;
  std::span<const std::string_view> operations;
};

// The one grant: these 116 operations to the windows `main` and `notify`.
// The program's own page commands are outside it: every window may call them.
std::span<const OperationGroup> granted_operation_groups();

// Exact comparison of the label and of the qualified operation name.
bool is_operation_allowed(std::string_view window_label, std::string_view operation);

// The opener may open only "mailto:", "tel:", "http://" and "https://"
// addresses. The scheme is compared without regard to ASCII case, as address
// parsers do ("HTTPS://x" is an https address); nothing else is normalised, so
// an address with leading blanks is refused.
bool opener_allows(std::string_view address);

}  // namespace talvo
