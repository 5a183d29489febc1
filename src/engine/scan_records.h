#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/walk/found_file.h"
#include "store/json_form.h"

namespace talvo {

// One matching rule of one file; fields in their JSON order.
struct Detection {
  std::string rule;
  std::string family;
  std::string severity;
  std::string description;
  // The archive or mail member that matched ("inner.zip → eicar.com"), empty
  // for the file's own bytes; the description names it too. Not part of the
  // JSON form.
  std::string member = {};

  bool operator==(const Detection&) const = default;
};

// One infected file: only matching files get one.
struct FileResult {
  std::string path;  // as text, invalid parts replaced by U+FFFD
  bool infected = true;
  std::vector<Detection> detections;  // in the scanner's order, at least one
  // How the file was found and which file was read: what acting on it uses.
  // Not part of the JSON form.
  platform::FoundFile found;
  // Set by the scan that put it into quarantine.
  bool quarantined = false;
  // Why the scan left it where it is on purpose; empty otherwise.
  std::string left_in_place = {};

  bool operator==(const FileResult&) const = default;
};

// The start of the error of a scan whose root does not exist.
inline constexpr std::string_view kPathNotFoundPrefix = "Chemin introuvable: ";

// The result of one engine call, or of one whole scan.
struct ScanSummary {
  std::uint64_t files_scanned = 0;
  std::uint64_t threats_found = 0;  // files with a detection, not detections
  std::uint64_t bytes_scanned = 0;
  std::uint64_t duration_ms = 0;
  std::vector<FileResult> results;
  std::optional<std::string> error;  // only when nothing could be scanned
  // What the scan did not read, so that its result can say so: the folders
  // left out by design, by their listed name; the files read only up to the
  // read cap; the files that could not be opened or read.
  std::map<std::string, std::uint64_t> skipped_folders;
  std::uint64_t files_over_cap = 0;
  std::uint64_t unreadable_files = 0;
  // Archive and mail members that could not be scanned: encrypted, broken,
  // or past a limit. Never counted as clean. The reason names where the first
  // of them lies and why ("a.zip → b.bin : chiffré"); empty when none.
  std::string unscanned_reason;
  std::uint64_t unscanned_members = 0;

  bool operator==(const ScanSummary&) const = default;
};

Json scan_summary_to_json(const ScanSummary& summary);

// The folders left out, files and archive members that the scan did not read
// in full, as the scanner page lists them: the scan is then partial.
std::uint64_t unread_count(const ScanSummary& summary);

// Adds what `part` did not read to what `total` did not read.
void add_unread(ScanSummary& total, const ScanSummary& part);

}  // namespace talvo
