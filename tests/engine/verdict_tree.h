#pragma once

// A tree whose verdicts every scan must give, with the prefilter in front of
// libyara or without it: a file for each rule, the same near misses, members
// of an archive and parts of a mail.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "container_scan.h"
#include "engine/scan_records.h"
#include "kit/sample_text.h"
#include "kit/temp_folder.h"
#include "sample_mail.h"

namespace talvo::test {

inline void write_verdict_tree(const TempFolder& tree) {
  const std::string cradle =
      joined({"(New-Object Net.Web", "Client).downloadstring('u') | i", "ex"});
  tree.write("eicar.com", eicar_text());
  tree.write("cradle.ps1", cradle);
  tree.write("note.txt", joined({"YOUR FILES HAVE BEEN ENC", "RYPTED: bit", "coin, de", "crypt"}));
  tree.write("inject.bin", noise(5000) + joined({"Virtual", "AllocEx WriteProcess", "Memory Create",
                                                 "RemoteThread"}));
  tree.write("keys.bin", joined({"WH_KEY", "BOARD_LL GetAsync", "KeyState"}) + noise(70000));
  tree.write("sub/archive.zip", zip_of({{"propre.txt", "rien"}, {"docs/eicar.com", eicar_text()}}));
  tree.write("sub/lettre.eml", message("script.ps1", "base64", base64(cradle)));
  // Near misses: one string short of each rule.
  tree.write("miss/eicar-cut.com", eicar_text().substr(0, 67));
  tree.write("miss/download.ps1", joined({"Download", "String('u')"}));
  tree.write("miss/note.txt", joined({"your files have been enc", "rypted; bit", "coin"}));
  tree.write("miss/inject.bin",
             joined({"virtual", "allocex WriteProcess", "Memory Create", "RemoteThread"}));
  tree.write("miss/keys.bin", joined({"GetAsync", "KeyState SetWindows", "HookExA"}));
  tree.write("miss/propre.zip", zip_of({{"a.txt", joined({"Download", "File"})}}));
  tree.write("miss/bruit.bin", noise(300000));
  tree.write("miss/vide", "");
}

// "file name: rule [member]" for each finding, sorted.
inline std::vector<std::string> verdicts(const ScanSummary& summary) {
  std::vector<std::string> found;
  for (const FileResult& result : summary.results) {
    for (const Detection& detection : result.detections) {
      std::string line =
          std::filesystem::path(result.path).filename().string() + ": " + detection.rule;
      if (!detection.member.empty()) line += " [" + detection.member + "]";
      found.push_back(std::move(line));
    }
  }
  std::ranges::sort(found);
  return found;
}

inline const std::vector<std::string> kVerdictTreeFindings = {
    "archive.zip: EICAR_Test_File [docs/eicar.com]",
    "cradle.ps1: Suspicious_PowerShell_Download",
    "eicar.com: EICAR_Test_File",
    "inject.bin: Suspicious_Windows_API_Injection",
    "keys.bin: Keylogger_Indicators",
    "lettre.eml: Suspicious_PowerShell_Download [script.ps1]",
    "note.txt: Ransomware_Note_Generic",
};

}  // namespace talvo::test
