/*
 * Runs the bench program (TALVO_BENCH_PROGRAM) through the shell on a two-file tree, once for each
 * thread option, and checks its two output lines: a JSON scan summary and a rate line. It also
 * checks that bad --threads values end with exit status 2. Last, it scans the bench binary itself
 * with scan_path_silent and expects no threat.
 */
#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "engine/scan_engine.h"
#include "kit/sample_text.h"
#include "kit/temp_folder.h"
#include "store/json_form.h"

namespace talvo {
namespace {

const std::string kBench = TALVO_BENCH_PROGRAM;

class TalvoBenchThreads : public testing::TestWithParam<std::string> {};

TEST_P(TalvoBenchThreads, ReportsTheEicarFileOfAFolder) {
  test::TempFolder folder;
  folder.write("tree/clean.txt", "nothing to see");
  folder.write("tree/sub/eicar.com", test::eicar_text());
  const auto output = folder / "output.txt";
  // Paths are single-quoted for the shell, and stdout goes to output.txt; the empty parameter
  // leaves the thread count at the program's default.
  const std::string command = "'" + kBench + "' " + GetParam() + " '" + (folder / "tree").native() +
                              "' > '" + output.native() + "'";
  // std::system gives 0 only when the shell ran and the bench exited with 0.
  ASSERT_EQ(std::system(command.c_str()), 0);

  std::ifstream in(output);
  std::string summary_line;
  std::string rate_line;
  ASSERT_TRUE(std::getline(in, summary_line));
  ASSERT_TRUE(std::getline(in, rate_line));
  // The first line must be one JSON object: 2 files (clean.txt and sub/eicar.com), 1 threat, and
  // no error.
  const Json summary = Json::parse(summary_line);
  EXPECT_EQ(summary["files_scanned"], 2);
  EXPECT_EQ(summary["threats_found"], 1);
  EXPECT_EQ(summary["results"][0]["detections"][0]["rule"], "EICAR_Test_File");
  EXPECT_TRUE(summary["error"].is_null());
  EXPECT_TRUE(rate_line.starts_with("files/s=")) << rate_line;
  EXPECT_NE(rate_line.find(" MB/s="), std::string::npos) << rate_line;
}

INSTANTIATE_TEST_SUITE_P(Counts, TalvoBenchThreads,
                         testing::Values("", "--threads 1", "--threads 3"));

TEST(TalvoBench, RefusesAThreadCountThatIsNotAWholePositiveNumber) {
  // The empty count is still passed as one argument, the quoted '', not as a missing one.
  for (const std::string count : {"0", "two", "-1", ""}) {
    const std::string command = "'" + kBench + "' --threads '" + count + "' . 2>/dev/null";
    const int status = std::system(command.c_str());
    // WIFEXITED excludes deaths by signal, so only a normal exit with code 2 passes.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << count;
  }
}

TEST(TalvoBench, DoesNotMatchItsOwnRules) {
  // A read cap of 1<<32 = 4294967296 bytes for the one file.
  const ScanSummary summary = scan_path_silent(kBench, 1ull << 32);
  EXPECT_EQ(summary.files_scanned, 1u);
  EXPECT_EQ(summary.threats_found, 0u);
}

}  // namespace
}  // namespace talvo
