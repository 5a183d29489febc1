#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace talvo::platform {

// The failure of every start whose program find_program did not find; callers
// that explain it further compare against it.
inline constexpr std::string_view kProgramNotFound = "program not found";

// Resolves the program the runner starts. An absolute path is used as given.
// A bare name is looked for in the absolute folders of PATH only: never in the
// running executable's own folder nor in the working folder, so a file planted
// beside the program or in a downloads folder cannot stand in for a system
// tool. A relative path with a folder part is never resolved.
std::optional<std::filesystem::path> find_program(std::string_view program);

// The folders the system's own programs are taken from: /usr/bin, /usr/sbin,
// /bin and /sbin on the host. Tests put their own in place with a
// ScopedStandIn.
class SystemProgramFolders {
 public:
  virtual ~SystemProgramFolders() = default;
  static std::shared_ptr<SystemProgramFolders> host();
  virtual std::vector<std::filesystem::path> folders() = 0;
};

// The failure of a start whose program find_system_program did not find.
inline constexpr std::string_view kSystemProgramNotFound =
    "introuvable dans les dossiers du système (/usr/bin, /usr/sbin, /bin, /sbin)";

// A program whose answer decides a security matter (dpkg, pkexec): looked for
// by its bare name in the system's program folders only, never through PATH,
// which the user (or anything running as the user) can change.
std::optional<std::filesystem::path> find_system_program(std::string_view name);

}  // namespace talvo::platform
