// The program's limits at their real size, where the tests use small ones:
// the sandbox's rules read the first 64 MiB of a file, a scan reads the first
// 64 MiB of an archive member and 10,000 members of a file, and the history
// keeps 500 events while eight writers add 800. Each case says whether the
// outcome is the expected one, with its seconds and the memory it added to
// the peak; the exit status is 1 when one is not. The signature is put
// together at run time, the files go to a fresh folder under the temporary
// folder.
//
//   talvo-limits-bench sandbox   a file of 64 MiB and a little more, a threat
//                                and an indicator past the first 64 MiB
//   talvo-limits-bench member    a stored member of 70 MiB, the threat at 65
//   talvo-limits-bench members   10,000 members and one more, the threat last
//   talvo-limits-bench history   eight writers, a hundred adds each
//   bench/limits_bench.sh        all four, in a data folder of its own

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "bench_arguments.h"
#include "engine/compiled_rules.h"
#include "engine/sandbox.h"
#include "engine/scan_engine.h"
#include "kit/archive_maker.h"
#include "kit/sample_text.h"
#include "store/history.h"

namespace {

namespace fs = std::filesystem;

// Runs one case and prints its line; false when its outcome is wrong.
bool timed(std::string_view name, const std::function<std::string()>& run) {
  const long peak_before = talvo::bench::peak_resident_kib();
  const auto started = std::chrono::steady_clock::now();
  const std::string wrong = run();
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - started;
  const long peak_after = talvo::bench::peak_resident_kib();
  fmt::print("{}: {}, {:.2f} s, peak memory +{:.0f} MiB\n", name,
             wrong.empty() ? "as expected" : "WRONG: " + wrong, seconds.count(),
             static_cast<double>(peak_after - peak_before) / 1024);
  return wrong.empty();
}

std::string sandbox_past_the_cap() {
  const fs::path folder = talvo::bench::fresh_folder("limits");
  const fs::path file = folder / "grand.bin";
  {
    std::ofstream out(file, std::ios::binary);
    const std::string block(1024 * 1024, 'a');
    for (std::uint64_t written = 0; written < talvo::kUserScanReadCap; written += block.size()) {
      out << block;
    }
    out << talvo::test::eicar_text() << "bitsadmin";
  }
  talvo::warm_up_rules();
  const talvo::SandboxReport report = talvo::sandbox_analyze_file(file.string());
  fs::remove_all(folder);
  if (!report.detections.empty()) return "the rules read past the first 64 MiB";
  if (report.iocs != std::vector<std::string>{"bitsadmin"}) return "the indicator was not found";
  if (report.size_bytes != talvo::kUserScanReadCap + talvo::test::eicar_text().size() + 9) {
    return fmt::format("{} bytes counted", report.size_bytes);
  }
  return {};
}

// A scan of a folder holding one zip of `members`: what it found and left.
// Stored members show their bytes in the zip itself, where the scan of the
// file reads them within its first 64 MiB.
talvo::ScanSummary scan_of_zip(const std::vector<talvo::test::ArchiveMember>& members,
                               bool stored) {
  const fs::path folder = talvo::bench::fresh_folder("limits");
  std::ofstream(folder / "grand.zip", std::ios::binary)
      << talvo::test::make_archive(talvo::test::ArchiveFormat::zip, members, {.store = stored});
  talvo::warm_up_rules();
  const talvo::ScanSummary summary =
      talvo::scan_path_silent(folder.native(), talvo::kUserScanReadCap);
  fs::remove_all(folder);
  return summary;
}

std::string partial(const talvo::ScanSummary& summary, std::string_view reason) {
  if (summary.threats_found != 0) return "the threat past the limit was found";
  if (summary.unscanned_members != 1) return "the scan did not say it was partial";
  if (!summary.unscanned_reason.ends_with(reason)) return "reason: " + summary.unscanned_reason;
  return {};
}

std::string member_past_the_cap() {
  std::string member(70u << 20, '\0');
  member.replace(65u << 20, talvo::test::eicar_text().size(), talvo::test::eicar_text());
  return partial(scan_of_zip({{"grand.bin", member}}, true),
                 "grand.bin : lu en partie : seuls les 64 Mo du début sont analysés");
}

std::string members_past_the_count() {
  std::vector<talvo::test::ArchiveMember> members;
  for (int index = 1; index <= 10'000; ++index) members.push_back({fmt::format("f{}", index), ""});
  members.push_back({"dernier.com", talvo::test::eicar_text()});
  return partial(scan_of_zip(members, false),
                 "au-delà de 10\u202F000 éléments pour un même fichier");
}

std::string history_of_eight_writers() {
  talvo::history_clear();
  std::vector<std::thread> writers;
  for (int t = 0; t < 8; ++t) {
    writers.emplace_back([t] {
      for (int i = 0; i < 100; ++i) talvo::history_log_action(fmt::format("{}", t), "");
    });
  }
  for (std::thread& writer : writers) writer.join();
  const std::size_t kept = talvo::history_load().size();
  return kept == talvo::kHistoryCapacity ? std::string() : fmt::format("{} events kept", kept);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view what = argc == 2 ? argv[1] : "";
  if (what == "sandbox") return timed("sandbox, 64 MiB read", sandbox_past_the_cap) ? 0 : 1;
  if (what == "member") return timed("archive member of 70 MiB", member_past_the_cap) ? 0 : 1;
  if (what == "members") return timed("10,001 archive members", members_past_the_count) ? 0 : 1;
  if (what == "history") return timed("history, 8 × 100 adds", history_of_eight_writers) ? 0 : 1;
  std::fputs("usage: talvo-limits-bench sandbox|member|members|history\n", stderr);
  return 2;
}
