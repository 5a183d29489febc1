/*
 * Locates the user's data folder and its store paths, checks that they stay private to the user,
 * and remembers which folders were refused. check_data_folders inspects the data folder and then
 * its quarantine, and replaces a shared mutex-guarded refusal list. refused_store_path consults
 * that list, so created skips and data_subfolder refuses any path inside a refused folder.
 * open_owned_data_folders opens the folders by descriptor and checks their owner against a given
 * uid.
 */
#include "store/data_folder.h"

#include <cerrno>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "platform/base/os_error.h"
#include "platform/base/unicode.h"
#include "platform/files/file_identity.h"
#include "platform/files/folder_opener.h"
#include "platform/xdg/folders.h"

namespace talvo {
namespace {

std::filesystem::path data_folder_path() {
  // Without a local application-data folder the path falls back to the working folder, a relative
  // path that open_owned_data_folders then rejects.
  return platform::local_app_data().value_or(".") / kDataFolderName;
}

// Private to the user: the stores tell what was scanned and quarantined.
// Nothing is made inside a folder that was refused.
std::filesystem::path created(std::filesystem::path folder) {
  // One that cannot be made fails the store's own read or write, which says why.
  if (!refused_store_path(folder)) (void)platform::create_private_folder(folder);
  return folder;
}

struct RefusedFolder {
  std::string path;  // as the path builders make it
  std::string reason;
};

struct Refusals {
  std::mutex lock;
  std::vector<RefusedFolder> folders;
};

Refusals& refusals() {
  static Refusals state;
  return state;
}

// Prefix match on whole components: with folder "/a/b", both "/a/b" and "/a/b/c" lie in it but
// "/a/bc" does not.
bool lies_in(const std::string& path, const std::string& folder) {
  return path == folder ||
         (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/');
}

// One folder's note or refusal, in the words of `role` ("Le dossier de données").
void check_folder(const std::filesystem::path& folder, std::string_view role,
                  DataFolderCheck& check, std::vector<RefusedFolder>& refused) {
  using State = platform::FolderPrivacy::State;
  const auto privacy = platform::keep_folder_private(folder);
  std::string reason;
  if (!privacy) {
    reason = fmt::format("{} {} ne peut pas être vérifié ({}) : TALVO ne l’utilise pas.", role,
                         folder.native(), privacy.error());
  } else if (privacy->state == State::foreign) {
    reason =
        fmt::format("{} {} appartient à un autre utilisateur (uid {}) : TALVO ne l’utilise pas.",
                    role, folder.native(), privacy->owner);
  } else if (privacy->state == State::narrowed) {
    check.notes.push_back(
        fmt::format("{} {} était ouvert aux autres (droits {:04o}) : ramené à 0700.", role,
                    folder.native(), privacy->former_mode));
  }
  // A narrowed folder only adds a note and stays usable; a foreign or unverifiable one becomes
  // both a refusal text and a remembered refusal.
  if (reason.empty()) return;
  check.refusals.push_back(reason);
  refused.push_back({folder.native(), std::move(reason)});
}

// The folder when it opened and `owner` owns it.
std::optional<platform::Descriptor> owned(std::expected<platform::Descriptor, int> folder,
                                          std::uint32_t owner) {
  // A folder that failed to open, whose owner cannot be read or that another uid owns all yield
  // nothing, with no reason given.
  if (!folder || platform::owner_of_handle(folder->get()) != owner) return std::nullopt;
  return std::move(*folder);
}

// Why the user's data folder could not be opened as theirs.
std::string unreachable_text(const std::filesystem::path& folder, int error) {
  const std::string shown = platform::replace_invalid_utf8(folder.native());
  // ENOLINK and EPERM get their own wording about another user's link or folder; every other code
  // is described by os_error_text.
  if (error == ENOLINK) {
    return fmt::format("le dossier de données {} est derrière un lien d’un autre utilisateur",
                       shown);
  }
  if (error == EPERM) {
    return fmt::format("le dossier de données {} est dans un dossier d’un autre utilisateur",
                       shown);
  }
  return fmt::format("le dossier de données {} ne peut pas être ouvert ({})", shown,
                     platform::os_error_text(error));
}

}  // namespace

std::filesystem::path data_folder() {
  return created(data_folder_path());
}

std::expected<std::filesystem::path, std::string> data_subfolder(std::string_view name) {
  std::filesystem::path folder = data_folder() / name;
  // Checked before created, so the caller gets the refusal reason instead of a path inside a
  // refused folder.
  if (std::optional<std::string> refused = refused_store_path(folder)) {
    return std::unexpected(std::move(*refused));
  }
  return created(std::move(folder));
}

std::filesystem::path settings_path() {
  return data_folder() / "settings.json";
}
std::filesystem::path stats_path() {
  return data_folder() / "stats.json";
}
std::filesystem::path history_path() {
  return data_folder() / "history.json";
}
std::filesystem::path quarantine_dir() {
  return created(data_folder() / "quarantine");
}

DataFolderCheck check_data_folders() {
  DataFolderCheck check;
  std::vector<RefusedFolder> refused;
  // Looked at before anything is created: a folder made now is private anyway.
  const std::filesystem::path data = data_folder_path();
  check_folder(data, "Le dossier de données", check, refused);
  // The quarantine folder is looked at only when the data folder was not refused.
  if (refused.empty())
    check_folder(data / "quarantine", "Le dossier de quarantaine", check, refused);
  Refusals& state = refusals();
  const std::lock_guard lock(state.lock);
  // The whole list is replaced, so a folder refused before but fine now is usable again; until the
  // first call the list is empty and nothing is refused.
  state.folders = std::move(refused);
  return check;
}

OwnedDataFolders open_owned_data_folders(std::uint32_t owner) {
  OwnedDataFolders folders;
  const std::filesystem::path data = data_folder_path();
  // Relative to a working folder the user did not name: none of theirs.
  if (!data.is_absolute()) return folders;
  std::expected<platform::Descriptor, int> opened =
      platform::open_folder(platform::kWorkingFolder, data.native(),
                            {.policy = platform::FolderPolicy::owner_safe, .owner = owner});
  if (!opened) {
    // A data folder that does not exist yet is not an error: every member stays empty and no
    // reason is set.
    if (opened.error() != ENOENT) folders.unreachable = unreachable_text(data, opened.error());
    return folders;
  }
  const std::optional<std::uint32_t> found = platform::owner_of_handle(opened->get());
  // An owner that cannot be read compares unequal and is shown as "inconnu".
  if (found != owner) {
    folders.unreachable =
        fmt::format("le dossier de données {} appartient à un autre utilisateur (uid {})",
                    platform::replace_invalid_utf8(data.native()),
                    found ? std::to_string(*found) : std::string("inconnu"));
    return folders;
  }
  folders.data = std::move(*opened);
  // The quarantine folder is opened beneath the data folder's descriptor, not by full path, and
  // stays empty when missing or owned by someone else.
  folders.quarantine = owned(platform::open_folder(folders.data->get(), "quarantine",
                                                   {.policy = platform::FolderPolicy::beneath}),
                             owner);
  return folders;
}

std::optional<std::string> refused_store_path(const std::filesystem::path& path) {
  Refusals& state = refusals();
  const std::lock_guard lock(state.lock);
  if (state.folders.empty()) return std::nullopt;
  for (const RefusedFolder& folder : state.folders) {
    if (lies_in(path.native(), folder.path)) return folder.reason;
  }
  return std::nullopt;
}

}  // namespace talvo
