#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scan_engine.h"
#include "engine/scan_records.h"
#include "store/command_records.h"

namespace talvo {

// The tell-tale strings, in test order and written as reported.
inline constexpr std::array<std::string_view, 20> kSandboxIndicators = {
    "powershell",         "cmd.exe",       "rundll32",           "regsvr32",
    "CreateRemoteThread", "VirtualAlloc",  "WriteProcessMemory", "ShellExecute",
    "URLDownloadToFile",  "http://",       "https://",           "CurrentVersion\\Run",
    "schtasks",           "bitsadmin",     "vssadmin",           "-enc",
    "FromBase64String",   "WScript.Shell", "Invoke-Expression",  "IEX "};

// A static look at one file: entropy, executable header, indicators and a
// rule match of a private copy, summed up in a verdict. It never runs or
// moves the file and never fails: problems end up in the report. Memory stays
// bounded whatever the file's size. The rules see the first `rule_read_cap`
// bytes, as a user scan would; every other test sees the whole file.
SandboxReport sandbox_analyze_file(std::string_view path,
                                   std::uint64_t rule_read_cap = kUserScanReadCap);

// Counts of each byte value, fed piece by piece.
struct ByteCounts {
  std::array<std::uint64_t, 256> counts{};
  std::uint64_t total = 0;

  void add(std::span<const unsigned char> bytes);
};

// Shannon entropy in bits per byte, 0.0 for no bytes.
double byte_entropy(const ByteCounts& counts);

// True for at least 3 bytes beginning with "MZ".
bool has_executable_header(std::span<const unsigned char> head, std::uint64_t size);

// What runs the file, told by its first bytes: "ELF" (the four bytes of the
// ELF magic and more), "script" (at least 3 bytes beginning with "#!"), "PE"
// (has_executable_header), or empty for a file that is no program.
std::string executable_kind(std::span<const unsigned char> head, std::uint64_t size);

// Finds the indicators in a text fed piece by piece: the bytes are read as
// UTF-8 (invalid parts replaced) and lower-cased, as if the whole text had been
// at once. A web address counts only with its host and is reported as the
// scheme and the first host found ("https://example.org"): a scheme alone
// says nothing.
class IndicatorSearch {
 public:
  void add(std::span<const unsigned char> bytes);
  // The indicators found, sorted by bytes, without repeats.
  std::vector<std::string> found();

 private:
  void search(std::string_view lowered, bool last_piece);

  std::string pending_;  // an unfinished UTF-8 sequence at the end of a piece
  std::string overlap_;  // the tail of the lowered text, for matches across pieces
  std::array<std::string, kSandboxIndicators.size()> seen_{};  // as reported; empty: not found
};

// "rule (family)", or the rule alone when the family is empty.
std::vector<std::string> sandbox_detection_texts(const std::vector<FileResult>& results);

std::string sandbox_verdict(const SandboxReport& report);

}  // namespace talvo
