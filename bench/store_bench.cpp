// Loads one store from the data folder (LOCALAPPDATA), or parses one file with
// the strict reader, and says what it found; "history-answer" does the work of
// the page's get_history. Time and memory are measured from
// outside (for instance with /usr/bin/time -v).
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>

#include "platform/files/file_read.h"
#include "store/history.h"
#include "store/settings.h"
#include "store/stats.h"
#include "store/strict_reader.h"

namespace {

int usage() {
  std::fputs("usage: talvo-store-bench settings|stats|history|history-answer | json <file>\n",
             stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string_view what = argv[1];
  if (what == "settings") {
    std::printf("exclusions: %zu\n", talvo::settings_load().exclusions.size());
  } else if (what == "stats") {
    std::printf("files_scanned: %llu\n",
                static_cast<unsigned long long>(talvo::stats_load().files_scanned));
  } else if (what == "history") {
    std::printf("events: %zu\n", talvo::history_load().size());
  } else if (what == "history-answer") {
    // The work of get_history: the summary and its compact answer.
    const auto start = std::chrono::steady_clock::now();
    const std::clock_t cpu_start = std::clock();
    const talvo::HistorySummary summary = talvo::history_summary();
    const std::string answer = talvo::to_compact_json(talvo::history_summary_to_json(summary));
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    const double cpu = static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
    std::printf("events: %zu, answer: %zu bytes, in %.3f s (%.3f s of processor time)\n",
                summary.events.size(), answer.size(), took.count(), cpu);
  } else if (what == "json" && argc == 3) {
    const auto text = talvo::platform::read_file(argv[2], {.cap = talvo::kStoreSizeLimit});
    if (!text) return usage();
    std::printf("parsed: %s\n", talvo::parse_strict_json(*text) ? "yes" : "no");
  } else {
    return usage();
  }
  return 0;
}
