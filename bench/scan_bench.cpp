// Times one user scan of a folder: the engine as the scan commands run it
// (64 MiB read cap, no budget), with its events dropped.
//
//   talvo-bench [--threads N] DIR  prints the ScanSummary JSON on one line, then
//                                  the rates (N threads; default one per hardware thread)
//   talvo-bench --rules            prints the built-in rule text, for the reference scanner

#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "engine/compiled_rules.h"
#include "engine/scan_engine.h"
#include "engine/scan_generation.h"
#include "engine/scan_threads.h"
#include "engine/starter_rules.h"
#include "store/json_form.h"

namespace {

class NullSink : public talvo::desktop::EventSink {
 public:
  void emit(std::string_view, const talvo::Json&) override {}
};

int usage() {
  std::fputs("usage: talvo-bench [--threads N] DIR | talvo-bench --rules\n", stderr);
  return 2;
}

int scan(std::string_view folder) {
  // Compiled before the clock starts, as the program does at start-up.
  talvo::warm_up_rules();
  NullSink sink;
  std::uint64_t done = 0;
  const talvo::Instant started = talvo::MonotonicClock::now();
  talvo::Instant last_emit = started;
  const talvo::ScanProgressContext context{
      done, talvo::scan_generation.load(), std::nullopt, started, last_emit, sink, "Analyse"};

  const talvo::ScanSummary summary =
      talvo::scan_path_with_progress(folder, talvo::kUserScanReadCap, context);
  const std::chrono::duration<double> seconds = talvo::MonotonicClock::now() - started;

  fmt::print("{}\n", talvo::to_compact_json(talvo::scan_summary_to_json(summary)));
  const double elapsed = seconds.count() > 0 ? seconds.count() : 1e-9;
  fmt::print("files/s={:.0f} MB/s={:.1f}\n", static_cast<double>(summary.files_scanned) / elapsed,
             static_cast<double>(summary.bytes_scanned) / 1e6 / elapsed);
  return summary.error ? 1 : 0;
}

// A whole number of at least 1.
std::optional<std::size_t> thread_count(std::string_view text) {
  std::size_t count = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
  if (error != std::errc() || end != text.data() + text.size() || count == 0) return std::nullopt;
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--rules") {
    fmt::print("{}", talvo::starter_rules());
    return 0;
  }
  if (argc == 2) return scan(argv[1]);
  if (argc != 4 || std::string_view(argv[1]) != "--threads") return usage();
  const std::optional<std::size_t> threads = thread_count(argv[2]);
  if (!threads) return usage();
  talvo::set_scan_threads(*threads);
  return scan(argv[3]);
}
