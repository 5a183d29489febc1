/*
 * Holds the fixed grant of desktop-layer operations to the two known windows and checks requests
 * against it. An operation is named as "group:name". It passes only when the window label is
 * `main` or `notify`, the group is listed and the name is in that group's list. Both windows get
 * the same grant. A separate check limits the addresses for the opener to four prefixes, compared
 * without regard to ASCII case.
 */
#include "context/permissions.h"

#include "context/app_config.h"
#include "platform/base/unicode.h"

namespace talvo {
namespace {

// Application queries and listener registration. Names are compared exactly, so each entry must
// match the requested operation name character for character.
constexpr std::string_view kApplication[] = {"name",
                                             "version",
                                             "identifier",
                                             "bundle_type",
                                             "register_listener",
                                             "remove_listener",
                                             "supports_multiple_windows",
                                             "framework_version"};

// Event operations for emitting, sending to a target and subscribing. Any event name passes; only
// the operation is checked.
constexpr std::string_view kEvents[] = {"emit", "emit_to", "listen", "unlisten"};

// Dialogs for messages and for choosing files to open or save; any other dialog operation is
// refused.
constexpr std::string_view kDialog[] = {"message", "open", "save"};

// Notification operations, including the permission queries and channel management. The
// alphabetical order is not needed by the lookup.
constexpr std::string_view kNotification[] = {"batch",
                                              "cancel",
                                              "check_permissions",
                                              "create_channel",
                                              "delete_channel",
                                              "get_active",
                                              "get_pending",
                                              "is_permission_granted",
                                              "list_channels",
                                              "notify",
                                              "permission_state",
                                              "register_action_types",
                                              "register_listener",
                                              "remove_active",
                                              "request_permission",
                                              "show"};

// Opener operations. opener_allows is the separate prefix check for the addresses involved.
constexpr std::string_view kOpener[] = {"open_url", "reveal_item_in_dir"};

// Image operations as listed; any other name in the `image` group is refused.
constexpr std::string_view kImages[] = {"from_bytes", "from_path", "new", "rgba", "size"};

// Menu operations for building, editing and showing menus. This list is not sorted, and the lookup
// does not depend on order.
constexpr std::string_view kMenus[] = {"new",
                                       "get",
                                       "append",
                                       "create_default",
                                       "insert",
                                       "is_checked",
                                       "is_enabled",
                                       "items",
                                       "popup",
                                       "prepend",
                                       "remove",
                                       "remove_at",
                                       "set_accelerator",
                                       "set_as_app_menu",
                                       "set_as_help_menu_for_nsapp",
                                       "set_as_window_menu",
                                       "set_as_windows_menu_for_nsapp",
                                       "set_checked",
                                       "set_enabled",
                                       "set_icon",
                                       "set_text",
                                       "text"};

// Path operations, granted in full to both windows.
constexpr std::string_view kPaths[] = {"basename", "dirname",   "extname", "is_absolute",
                                       "join",     "normalize", "resolve", "resolve_directory"};

// A group with one operation; contains scans it like any other list.
constexpr std::string_view kResources[] = {"close"};

// Tray-icon operations for creating, finding, removing and changing a tray entry.
constexpr std::string_view kTray[] = {"new",
                                      "get_by_id",
                                      "remove_by_id",
                                      "set_icon",
                                      "set_icon_as_template",
                                      "set_icon_with_as_template",
                                      "set_menu",
                                      "set_show_menu_on_left_click",
                                      "set_temp_dir_path",
                                      "set_title",
                                      "set_tooltip",
                                      "set_visible"};

// Web view queries plus the devtools toggle. No listed name creates or moves a web view.
constexpr std::string_view kWebViews[] = {"get_all_webviews", "internal_toggle_devtools",
                                          "webview_position", "webview_size"};

// Queries, plus the only changes granted: maximise toggle, show, hide, focus.
constexpr std::string_view kWindows[] = {"activity_name",
                                         "available_monitors",
                                         "current_monitor",
                                         "cursor_position",
                                         "get_all_windows",
                                         "inner_position",
                                         "inner_size",
                                         "internal_toggle_maximize",
                                         "is_always_on_top",
                                         "is_closable",
                                         "is_decorated",
                                         "is_enabled",
                                         "is_focused",
                                         "is_fullscreen",
                                         "is_maximizable",
                                         "is_maximized",
                                         "is_minimizable",
                                         "is_minimized",
                                         "is_resizable",
                                         "is_visible",
                                         "monitor_from_point",
                                         "outer_position",
                                         "outer_size",
                                         "primary_monitor",
                                         "scale_factor",
                                         "scene_identifier",
                                         "theme",
                                         "title",
                                         "show",
                                         "hide",
                                         "set_focus"};

// The twelve group names are distinct, so the first group with an equal name decides. Names such
// as `new` appear in several groups; the group prefix keeps them apart.
constexpr OperationGroup kGroups[] = {{"app", kApplication},     {"event", kEvents},
                                      {"dialog", kDialog},       {"notification", kNotification},
                                      {"opener", kOpener},       {"image", kImages},
                                      {"menu", kMenus},          {"path", kPaths},
                                      {"resources", kResources}, {"tray", kTray},
                                      {"webview", kWebViews},    {"window", kWindows}};

// Only these two labels receive any grant. Any other window is refused before the operation is
// even parsed.
constexpr std::string_view kWindowLabels[] = {kMainWindowLabel, kNotifyWindowLabel};

constexpr std::string_view kOpenerSchemes[] = {"mailto:", "tel:", "http://", "https://"};

// A linear exact comparison. Lists such as kMenus are not sorted, so a sorted search would need
// them reordered first.
bool contains(std::span<const std::string_view> names, std::string_view name) {
  for (const std::string_view candidate : names) {
    if (candidate == name) return true;
  }
  return false;
}

}  // namespace

// Returns the same table that is_operation_allowed consults, so a listing of grants matches the
// checks.
std::span<const OperationGroup> granted_operation_groups() {
  return kGroups;
}

bool is_operation_allowed(std::string_view window_label, std::string_view operation) {
  if (!contains(kWindowLabels, window_label)) return false;
  // Splits at the first colon: "window:show" gives the group "window" and the name "show". An
  // operation without a colon is refused. In "a:b:c" the name is "b:c", which matches no entry.
  const auto separator = operation.find(':');
  if (separator == std::string_view::npos) return false;
  const std::string_view group = operation.substr(0, separator);
  const std::string_view name = operation.substr(separator + 1);
  for (const OperationGroup& candidate : kGroups) {
    // Returns at the first matching group, so an unknown name in a known group is refused without
    // looking further.
    if (candidate.name == group) return contains(candidate.operations, name);
  }
  return false;
}

// Only the prefix is tested; the rest of the address is not examined.
bool opener_allows(std::string_view address) {
  for (const std::string_view prefix : kOpenerSchemes) {
    if (address.size() >= prefix.size() &&
        platform::equals_ignore_ascii_case(address.substr(0, prefix.size()), prefix)) {
      return true;
    }
  }
  return false;
}

}  // namespace talvo
