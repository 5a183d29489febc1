#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cleaner/held_set.h"
#include "platform/files/descriptor.h"
#include "platform/files/file_times.h"
#include "platform/proc/held_files.h"
#include "platform/walk/tree_walk.h"
#include "store/exclusion_matcher.h"

namespace talvo {

// True for a folder that is never cleaned, whatever the environment names:
// the root, a home folder or a folder above one, and the system's own trees
// (/usr, /etc, /var but its /var/tmp, /var/crash and
// /var/lib/systemd/coredump, ...). `resolved` is an absolute path with links
// resolved; `homes` are the home folders, resolved alike.
bool is_refused_folder(std::string_view resolved, std::span<const std::string> homes);

// The program's own folders and the exclusions of the user a clean is for,
// given by a caller that has them already.
struct GivenOwnFolders {
  // The data and quarantine folders that exist, and the executable's folder.
  std::vector<platform::Descriptor> folders;
  ExclusionMatcher exclusions;
  // Why the user's exclusions are not known, as a French clause: then no
  // folder of the user's own is cleaned. Empty when they are (none when the
  // user has no data folder).
  std::string exclusions_unknown{};
};

// Who a clean is for.
struct CleanScope {
  std::uint32_t user = 0;  // whose files the user rows may lose
  // An elevated worker cleaning for its requester: a user row is cleaned
  // only when the folder itself is the user's.
  bool rows_must_be_users = false;
  // An elevated worker's: its requester's folders, opened without links, so
  // that the clean makes and reads nothing through the process-wide stores.
  // None: this process's own data folder and settings.
  std::optional<GivenOwnFolders> given{};
};

// A clean for this process's own user.
CleanScope own_clean_scope();
// The elevated worker's: for the user who asked for it.
CleanScope requester_clean_scope();

// Files and empty folders with a time this recent stay.
inline constexpr platform::WallNanos kFreshFor = 24LL * 3600 * 1'000'000'000;

// What one cleaning leaves alone, gathered once when it starts.
struct CleaningLimits {
  std::vector<std::string> homes;
  // The program's own folders (data folder, quarantine, the executable's
  // folder), and every folder above one of them, by identity: no other path
  // to them (a link, a bind mount) hides them.
  platform::FileIdentitySet own;
  platform::FileIdentitySet holding_own;
  ExclusionMatcher exclusions;
  std::uint32_t user = 0;
  platform::WallNanos fresh_since = 0;
};
CleaningLimits cleaning_limits(const CleanScope& scope);

// The held set of a clean for `scope`: an administrator reads every process,
// and any it cannot read counts; otherwise the user's own processes count.
HeldSet held_set_for(const CleanScope& scope);

// Why a clean did not start: what processes hold could not be read, so
// nothing could be known to be free.
std::string unread_held_set_text(const HeldSet& held);

// A folder opened for cleaning.
struct CleanedFolder {
  platform::Descriptor handle;
  std::string path;       // as the environment gave it
  std::string real_path;  // where it is, links resolved
  bool system = false;    // a system row: its files may be anyone's
};

// Opens the folder that `path` names (links followed) for cleaning; nothing
// when it is no folder, when `path` is relative, when the folder it leads to
// is refused, when it is one of the program's own folders or lies in one, or
// when it is a user row that must be the user's and is not.
std::optional<CleanedFolder> open_folder_to_clean(std::string_view path, bool system,
                                                  const CleanScope& scope,
                                                  const CleaningLimits& limits);

// True for an entry the cleaners leave alone with all it holds: an excluded
// path, a folder that is one of the program's own or holds one, a data folder
// of the program of any user, a service's private folder (systemd-private-*)
// or a result folder of the program's elevated workers directly in the
// cleaned folder, which a worker still running needs (the cleaner's own
// worker cleans the folder its result goes to), a lost+found folder directly
// in the cleaned folder (a file system's check needs it at its top, and
// keeps there what it recovered), and directly in /tmp the
// display's and session's sockets and locks (.X*-lock, .X11-unix, .ICE-unix,
// .XIM-unix, .font-unix), which a live display needs even when nothing holds
// them open.
bool is_left_alone(const platform::TreeEntry& entry, const CleanedFolder& folder,
                   const CleaningLimits& limits);

// Why an entry of a cleaned folder stays.
enum class LeftReason {
  open,        // a process holds it open, mapped or as its working folder
  recent,      // one of its times lies within kFreshFor, or it was replaced
  other_user,  // another user's, outside a system row
  unknown,     // touched since a program whose files cannot be read started
  refused,     // the system refused to delete it
  gone,        // no longer there: nothing stays
};

// Why a file, link or empty folder must stay, judged on what the walk
// listed; none when it may go: the user's own (anyone's in a system row),
// held by no process, none of its times (modification, status change,
// access) within kFreshFor nor after the start of a program whose open files
// cannot be read. Without a held set nothing may go.
std::optional<LeftReason> reason_to_keep(const platform::TreeEntry& entry,
                                         const CleanedFolder& folder, const CleaningLimits& limits,
                                         const HeldSet& held);

// Deletes a file or link that may go, after a last look just before: its
// identity and three times read again through its folder's handle and the
// held set read again when it is too old. None when it was deleted, else why
// it stays.
std::optional<LeftReason> delete_junk_entry(const platform::TreeEntry& entry,
                                            const CleanedFolder& folder,
                                            const CleaningLimits& limits, HeldSet& held);

}  // namespace talvo
