/*
 * Stateless checks on service names and command lines. The listing uses them to choose rows; the
 * change code and the worker use them to vet names before acting.
 */
#include "system/services_filters.h"

#include <array>

#include "platform/base/unicode.h"

namespace talvo {
namespace {

constexpr std::size_t kMaxServiceNameBytes = 256;
constexpr std::string_view kNameSigns = " _.-@$#{}";

constexpr std::array<std::string_view, 6> kSystemFolders = {"/usr/", "/bin/",   "/sbin/",
                                                            "/lib/", "/lib32/", "/lib64/"};

constexpr std::array<std::string_view, 10> kCriticalServices = {
    "gdm",  "gdm3", "lightdm",         "sddm",    "xdm",
    "lxdm", "slim", "display-manager", "udisks2", "polkit"};

// ASCII only: any byte of 0x80 or above, such as part of a UTF-8 letter, fails the name.
bool is_name_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         kNameSigns.find(c) != std::string_view::npos;
}

std::string_view first_word(std::string_view command) {
  // The split happens only at a space or tab, so an unquoted path containing a space is cut at
  // that space.
  const std::size_t end = command.find_first_of(" \t");
  return end == std::string_view::npos ? command : command.substr(0, end);
}

std::string_view unit_stem(std::string_view name) {
  if (name.ends_with(".service")) name.remove_suffix(std::string_view(".service").size());
  return name;
}

}  // namespace

bool is_valid_service_name(std::string_view name) {
  if (name.empty() || name.size() > kMaxServiceNameBytes) return false;
  for (const char c : name) {
    if (!is_name_character(c)) return false;
  }
  return true;
}

bool is_third_party_service(std::string_view path) {
  std::string_view trimmed = platform::trim_white_space(path);
  while (!trimmed.empty() && trimmed.front() == '"') trimmed.remove_prefix(1);
  const std::string_view program = first_word(trimmed);
  if (program.empty()) return false;
  // This check must run before the /usr/ prefix test below. Example: "/usr/local/bin/x" is
  // third-party, "/usr/bin/x" is not, and "/opt/x" or a bare "x" is third-party.
  if (program.starts_with("/usr/local/")) return true;
  for (const std::string_view folder : kSystemFolders) {
    if (program.starts_with(folder)) return false;
  }
  return true;
}

bool is_own_service_name(std::string_view lowered) {
  return lowered.find("talvo") != std::string_view::npos;
}

bool is_critical_service(std::string_view name) {
  // Example: "dbus-broker.service" becomes "dbus-broker", which matches the "dbus" prefix. These
  // prefix tests are case-sensitive.
  const std::string_view stem = unit_stem(name);
  if (stem.starts_with("systemd-") || stem.starts_with("dbus") ||
      stem.starts_with("NetworkManager")) {
    return true;
  }
  for (const std::string_view critical : kCriticalServices) {
    // An exact match on the stem, so "gdm.service" matches "gdm" while "gdm-extra" does not.
    if (stem == critical) return true;
  }
  return false;
}

}  // namespace talvo
