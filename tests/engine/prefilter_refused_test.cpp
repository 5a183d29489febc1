// Where the processor cannot run Hyperscan, every buffer goes to libyara:
// the scans give the same verdicts, and the start-up log says why once.

#include <string>

#include <gtest/gtest.h>

#include "engine/compiled_rules.h"
#include "engine/scan_engine.h"
#include "engine/scan_threads.h"
#include "kit/temp_folder.h"
#include "logs/startup_log.h"
#include "verdict_tree.h"

namespace talvo {
namespace {

// Overlapping occurrences count too, since each search starts one byte after the last hit.
std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

TEST(RefusedPrefilter, TheRulesWorkAloneAndTheLogSaysWhyOnce) {
  warm_up_rules();
  const RuleSet rules = compiled_rules();
  ASSERT_NE(rules.yara, nullptr);
  // Runs only where the prefilter is refused: the libyara rules exist but rules.prefilter is null.
  EXPECT_EQ(rules.prefilter, nullptr);
  const test::TempFolder tree;
  tree.write("eicar.com", test::eicar_text());
  EXPECT_EQ(scan_path_silent(tree.path().native(), kUserScanReadCap).threats_found, 1u);
  EXPECT_EQ(scan_path_silent(tree.path().native(), kUserScanReadCap).threats_found, 1u);
  // After the warm-up and two scans, the reason line must still appear exactly once in the
  // start-up log.
  EXPECT_EQ(count_of(test::read_file(startup_log_path()),
                     "analyse : pas de préfiltre des chaînes, chaque fichier passe par libyara : "
                     "ce processeur ne fait pas tourner Hyperscan (SSSE3 manque)"),
            1u);
}

TEST(RefusedPrefilter, AScanGivesEachFileItsVerdict) {
  const test::TempFolder tree;
  test::write_verdict_tree(tree);
  for (const std::size_t threads : {1u, 3u}) {
    set_scan_threads(threads);
    EXPECT_EQ(test::verdicts(scan_path_silent(tree.path().native(), kUserScanReadCap)),
              test::kVerdictTreeFindings)
        << threads;
  }
  // 0 is put back so later tests do not inherit the thread count set in the loop.
  set_scan_threads(0);
}

}  // namespace
}  // namespace talvo
