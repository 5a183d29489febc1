/*
 * Checks candidate_folders against a table of environments, comparing the returned list in order.
 * Each case sets only the variables it names from a fixed list and unsets the rest, and the host
 * root is pointed at /host. The rows show that TEMP and TMP each give a row, that TMPDIR counts
 * only when both are unset, and that /tmp is used when none is set. An empty value counts as
 * unset. The cache row is XDG_CACHE_HOME when absolute, else HOME/.cache, and system rows follow
 * under the host root when asked for.
 */
#include "cleaner/candidate_folders.h"

#include <map>
#include <optional>

#include <gtest/gtest.h>

#include "kit/case_name.h"
#include "kit/cleaner_fixture.h"
#include "kit/environment.h"

namespace talvo {
namespace {

// The variables a case gives; every other one of the list is unset.
using Variables = std::map<std::string, std::string>;

// Every case sets or unsets each of these, so values from the runner's own environment never leak
// into a result.
constexpr const char* kVariables[] = {"TEMP", "TMP", "TMPDIR", "XDG_CACHE_HOME", "HOME"};

// system_rows is the argument given to candidate_folders. folders is the full expected list, in
// order.
struct CandidateCase {
  std::string name;
  Variables variables;
  bool system_rows = false;
  std::vector<CandidateFolder> folders;
};

void PrintTo(const CandidateCase& c, std::ostream* out) {
  *out << c.name;
}

class CandidateFolders : public testing::TestWithParam<CandidateCase> {};

// Nothing is opened here: the paths only need to be well formed.
TEST_P(CandidateFolders, FollowTheTableInOrder) {
  // Each guard lives until the test ends, so all five variables keep the case's values while
  // candidate_folders runs.
  std::vector<std::unique_ptr<test::ScopedEnvironment>> environment;
  for (const char* name : kVariables) {
    const auto found = GetParam().variables.find(name);
    environment.push_back(std::make_unique<test::ScopedEnvironment>(
        name, found == GetParam().variables.end() ? std::nullopt
                                                  : std::optional<std::string>(found->second)));
  }
  // Stands in a host root at /host for this test, so the system rows come out as /host/var/...; no
  // folder is opened.
  const platform::ScopedStandIn<platform::HostRootFolder> host(
      std::make_shared<test::HostRootAt>("/host"));
  EXPECT_EQ(candidate_folders(GetParam().system_rows), GetParam().folders);
}

// The system rows are built with the second field true, which the user rows built below leave at
// its default.
const std::vector<CandidateFolder> kSystemRows = {
    {"/host/var/tmp", true}, {"/host/var/crash", true}, {"/host/var/lib/systemd/coredump", true}};

// A user row is built from its path alone, with every other field defaulted.
std::vector<CandidateFolder> user_rows(std::initializer_list<const char*> paths) {
  std::vector<CandidateFolder> folders;
  for (const char* path : paths) folders.push_back({path});
  return folders;
}

// The system rows are expected after all user rows.
std::vector<CandidateFolder> with_system_rows(std::vector<CandidateFolder> folders) {
  folders.insert(folders.end(), kSystemRows.begin(), kSystemRows.end());
  return folders;
}

// TempUnsetStartsWithTmp shows TMPDIR is skipped when TMP is set. ARelativeCacheHomeIsNotTaken
// shows "c" falls back to /h/.cache. NothingSetTakesSlashTmp shows that, with only HOME set, the
// rows are /tmp and /h/.cache.
INSTANTIATE_TEST_SUITE_P(
    Environment, CandidateFolders,
    testing::Values(CandidateCase{"TempAndTmpAreRowsOfTheirOwn",
                                  {{"TEMP", "/t"}, {"TMP", "/t"}, {"XDG_CACHE_HOME", "/c"}},
                                  false,
                                  user_rows({"/t", "/t", "/c"})},
                    CandidateCase{"TempUnsetStartsWithTmp",
                                  {{"TMP", "/m"}, {"TMPDIR", "/x"}, {"XDG_CACHE_HOME", "/c"}},
                                  false,
                                  user_rows({"/m", "/c"})},
                    CandidateCase{"AnEmptyTempIsNotSet",
                                  {{"TEMP", ""}, {"TMP", "/m"}, {"XDG_CACHE_HOME", "/c"}},
                                  false,
                                  user_rows({"/m", "/c"})},
                    CandidateCase{"NeitherSetTakesTmpdir",
                                  {{"TMPDIR", "/x"}, {"XDG_CACHE_HOME", "/c"}},
                                  false,
                                  user_rows({"/x", "/c"})},
                    CandidateCase{"NothingSetTakesSlashTmp",
                                  {{"HOME", "/h"}},
                                  false,
                                  user_rows({"/tmp", "/h/.cache"})},
                    CandidateCase{"ARelativeCacheHomeIsNotTaken",
                                  {{"TEMP", "/t"}, {"XDG_CACHE_HOME", "c"}, {"HOME", "/h"}},
                                  false,
                                  user_rows({"/t", "/h/.cache"})},
                    CandidateCase{"SystemRowsBelowTheHostRoot",
                                  {{"TEMP", "/t"}, {"XDG_CACHE_HOME", "/c"}},
                                  true,
                                  with_system_rows(user_rows({"/t", "/c"}))}),
    test::CaseName());

}  // namespace
}  // namespace talvo
