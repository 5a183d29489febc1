#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/walk/found_file.h"
#include "quarantine/quarantine_entry.h"

namespace talvo {

// Encrypts the file into a blob, records the entry at the front of the index
// and only then deletes the file; a failing step undoes the earlier ones, so a
// file is never gone without its entry and blob. A relative path is taken
// from the current folder, so that the entry can be restored later. The file
// is the one the path names now (a link there is followed to it); it is then
// taken as quarantine_add_found takes a found file.
std::expected<QuarantineEntry, std::string> quarantine_add(const std::filesystem::path& path,
                                                           std::string_view threat,
                                                           std::string_view level);

// Quarantines a file that a scan read. It is reached again through the folders
// below the scan's root without following a link, and taken only while it is
// still the file that was read (same device and inode): it is read from that
// descriptor and its name removed from the held folder only while the name is
// still that file. Whatever changed is refused and left in place. The real
// bytes of its name are used throughout; paths of any length work. Its mode is
// kept for the restore.
std::expected<QuarantineEntry, std::string> quarantine_add_found(const platform::FoundFile& file,
                                                                 std::string_view threat,
                                                                 std::string_view level);

// True when `failure` is the answer of quarantine_add_found for `file` no
// longer being the file the scan read (replaced or rewritten since): the new
// one is another file, for a scan of its own to judge.
bool changed_since_scan(std::string_view failure, const platform::FoundFile& file);

struct FoundThreat {
  platform::FoundFile file;
  std::string threat;
  std::string level;
};

// Quarantines each file as quarantine_add_found does, in one change of the
// store: every blob is written and flushed, then one index save records all
// their entries (the last file first), and only then are the originals
// removed. Answers each file's outcome in order; a file that fails stays in
// place and costs the others nothing. Holds two descriptors per file until
// it is done.
std::vector<std::expected<QuarantineEntry, std::string>> quarantine_add_all_found(
    std::span<const FoundThreat> threats);

// Gives the file of the first entry with this id back to its original path,
// with its former mode, and answers that path. Nothing is written unless the
// whole blob verifies, nothing that stands at that path is replaced, and the
// folders of the path are opened one by one without following a link: a
// link on the way refuses the restore. The entry and its blob then stay.
// The entry goes only with an index saved without it: when that save fails,
// the restored file stays and so do the entry and its blob
// ("Restauration impossible : …").
std::expected<std::string, std::string> quarantine_restore_entry(std::string_view id);

// Drops the first entry with this id and its blob; a missing blob is no
// failure. The blob is set aside until the index is saved without the entry.
std::expected<void, std::string> quarantine_delete_entry(std::string_view id);

// What quarantine_delete_matching did: the entries it dropped, and those it
// chose but kept, each with why.
struct DeletedEntries {
  std::vector<QuarantineEntry> deleted;
  std::vector<std::pair<QuarantineEntry, std::string>> kept;
};

// Drops every entry that `chosen` selects, with its blob, in one change of the
// index: each blob set aside as quarantine_delete_entry does, then one save of
// the index without them, then the blobs removed. An entry whose blob will not
// move stays with it and is answered with why; an index that cannot be saved
// keeps them all (every blob put back) and is the failure. Entries that may not
// steer file operations are never chosen.
std::expected<DeletedEntries, std::string> quarantine_delete_matching(
    const std::function<bool(const QuarantineEntry&)>& chosen);

// Drops every entry with its blob, and the blobs that no entry names, and
// leaves an empty index; answers how many entries went. The blobs are set
// aside first and removed once the empty index is saved: a failed step puts
// them back and answers why ("Vidage impossible : …"). An index that cannot
// be read is kept aside and the blobs stay with it.
std::expected<std::uint64_t, std::string> quarantine_clear_all();

}  // namespace talvo
