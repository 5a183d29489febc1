/*
 * Runs quarantine adds and restores in two processes at once to check that concurrent changes to
 * the shared index lose no entry or file. The test program starts copies of itself filtered to
 * QuarantineHelperProcess, passing each a job and a gate folder through environment variables,
 * while the fixture's LOCALAPPDATA is in effect. Each helper waits at the gate until both are
 * ready, runs its job and reports failures through its exit code and its log. The parent waits for
 * all helpers, then checks the index, the blobs and the user folders.
 */
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kit/child_process.h"
#include "kit/environment.h"
#include "platform/proc/executable_path.h"
#include "platform/xdg/folders.h"
#include "quarantine/quarantine_index.h"
#include "quarantine/quarantine_store.h"
#include "quarantine_fixture.h"

namespace talvo {
namespace {

using Path = std::filesystem::path;
using test::read_file;

// Two folders of 50 files each lead the tests to expect 100 entries and 100 blobs.
constexpr int kFilesEach = 50;
constexpr const char* kJobVariable = "TALVO_TEST_QUARANTINE_JOB";
constexpr const char* kGateVariable = "TALVO_TEST_QUARANTINE_GATE";
// Limits both the wait at the gate and the wait for each helper to exit.
constexpr auto kStuck = std::chrono::seconds(120);

// Every helper marks itself ready, then waits until all are: their changes
// then overlap. The limit only keeps a stuck helper from hanging the run.
bool pass_gate(const Path& gate, const Path& folder, int helpers) {
  // The marker is named after the folder's last component, so helpers need distinct folder names
  // or the count never reaches the number of helpers.
  std::ofstream(gate / folder.filename()) << "ready";
  const auto limit = std::chrono::steady_clock::now() + kStuck;
  // Counts the gate folder on each pass and yields instead of sleeping, so both helpers leave at
  // nearly the same moment.
  while (std::distance(std::filesystem::directory_iterator(gate), {}) < helpers) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::yield();
  }
  return true;
}

std::vector<std::string> words_of(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// Not a test of its own: the body of the helper processes that the tests
// below start from this program. Job: "add <folder>" or "restore <id>...".
TEST(QuarantineHelperProcess, RunsTheJobItWasGiven) {
  const std::optional<std::string> job = platform::environment_text(kJobVariable);
  const std::optional<std::string> gate = platform::environment_text(kGateVariable);
  // In an ordinary run neither variable is set and the test is skipped.
  if (!job || !gate) GTEST_SKIP() << "only run as a helper process";
  const std::vector<std::string> words = words_of(*job);
  ASSERT_GE(words.size(), 2u);
  // words[1] is a folder for both jobs; for a restore it only names the marker at the gate.
  ASSERT_TRUE(pass_gate(*gate, words[1], 2));
  if (words[0] == "add") {
    std::vector<Path> files;
    // The list is taken before any file is quarantined, so removing files does not disturb the
    // iteration.
    for (const auto& item : std::filesystem::directory_iterator(words[1])) {
      files.push_back(item.path());
    }
    for (const Path& file : files) {
      const auto added = quarantine_add(file, "T", "Moyen");
      EXPECT_TRUE(added) << added.error();
    }
  } else if (words[0] == "restore") {
    for (std::size_t i = 2; i < words.size(); ++i) {
      const auto restored = quarantine_restore_entry(words[i]);
      EXPECT_TRUE(restored) << restored.error();
    }
  } else {
    FAIL() << "unknown job " << *job;
  }
}

class QuarantineProcesses : public test::QuarantineTest {
 protected:
  Path make_files(const std::string& folder) const {
    for (int i = 0; i < kFilesEach; ++i) {
      // Files "0" to "49", each holding "<folder> file <i>", e.g. "p0 file 7".
      user_file(folder + "/" + std::to_string(i), folder + " file " + std::to_string(i));
    }
    return files() / folder;
  }

  // Starts one helper process per job and waits for all of them.
  void run_helpers(const std::vector<std::string>& jobs) const {
    const std::optional<Path> self = platform::executable_path();
    ASSERT_TRUE(self);
    const Path gate = files() / "gate";
    std::filesystem::create_directories(gate);
    std::vector<test::ChildProcess> helpers;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      // Set only while this child starts, so each helper gets its own job.
      const test::ScopedEnvironment job(kJobVariable, jobs[i]);
      const test::ScopedEnvironment gate_folder(kGateVariable, gate.string());
      auto started = test::ChildProcess::start(*self, {"--gtest_filter=QuarantineHelperProcess.*"},
                                               files() / ("helper-" + std::to_string(i) + ".log"));
      ASSERT_TRUE(started) << started.error();
      helpers.push_back(std::move(*started));
    }
    for (std::size_t i = 0; i < helpers.size(); ++i) {
      // An empty result means the helper did not exit within the limit; it is then stopped, and
      // its log is printed with the failure.
      const std::optional<int> code = helpers[i].wait_for_exit(kStuck);
      const Path log = files() / ("helper-" + std::to_string(i) + ".log");
      EXPECT_EQ(code, 0) << read_file(log);
      if (!code) helpers[i].stop();
    }
  }

  // A set, so the size counts distinct paths and would fall if two entries named one file.
  std::set<std::string> indexed_paths() const {
    std::set<std::string> paths;
    for (const QuarantineEntry& entry : quarantine_load_index()) paths.insert(entry.original_path);
    return paths;
  }
};

TEST_F(QuarantineProcesses, TwoProcessesAddingLoseNoFile) {
  const Path first = make_files("p0");
  const Path second = make_files("p1");
  // Both folders must end up empty, with one entry and one blob for each of the 100 files.
  run_helpers({"add " + first.string(), "add " + second.string()});

  const std::vector<QuarantineEntry> index = quarantine_load_index();
  EXPECT_EQ(index.size(), 2u * kFilesEach);
  EXPECT_EQ(blob_names().size(), 2u * kFilesEach);
  for (const QuarantineEntry& entry : index) {
    EXPECT_TRUE(std::filesystem::exists(blob_of(entry))) << entry.original_path;
  }
  EXPECT_EQ(indexed_paths().size(), 2u * kFilesEach);
  EXPECT_TRUE(std::filesystem::is_empty(first));
  EXPECT_TRUE(std::filesystem::is_empty(second));
}

TEST_F(QuarantineProcesses, AnAddRacingRestoresLosesNothing) {
  const Path earlier = make_files("earlier");
  std::string restore_job = "restore " + earlier.string();
  for (const auto& item : std::filesystem::directory_iterator(earlier)) {
    // The parent quarantines the earlier files before any helper starts; value() throws if an add
    // fails.
    restore_job += " " + quarantine_add(item.path(), "T", "Moyen").value().id;
  }
  const Path later = make_files("later");
  // One helper restores the 50 earlier files while the other adds the 50 later ones.
  run_helpers({restore_job, "add " + later.string()});

  for (int i = 0; i < kFilesEach; ++i) {
    EXPECT_EQ(read_file(earlier / std::to_string(i)), "earlier file " + std::to_string(i));
  }
  const std::vector<QuarantineEntry> index = quarantine_load_index();
  // Only entries of the later folder may remain, each with its blob.
  EXPECT_EQ(index.size(), static_cast<std::size_t>(kFilesEach));
  EXPECT_EQ(blob_names().size(), static_cast<std::size_t>(kFilesEach));
  for (const QuarantineEntry& entry : index) {
    EXPECT_EQ(Path(entry.original_path).parent_path(), later);
    EXPECT_TRUE(std::filesystem::exists(blob_of(entry))) << entry.original_path;
  }
  EXPECT_TRUE(std::filesystem::is_empty(later));
}

}  // namespace
}  // namespace talvo
