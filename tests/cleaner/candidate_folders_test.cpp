#include "cleaner/candidate_folders.h"

#include <map>
#include <optional>

#include <gtest/gtest.h>

#include "kit/case_name.h"
#include "kit/environment.h"

namespace talvo {
namespace {

// The variables a case gives; every other one of the list is unset.
using Variables = std::map<std::string, std::string>;

constexpr const char* kVariables[] = {"TEMP",          "TMP",  "TMPDIR", "LOCALAPPDATA",
                                      "XDG_DATA_HOME", "HOME", "WINDIR", "PROGRAMDATA"};

struct CandidateCase {
  std::string name;
  Variables variables;
  bool system_rows = false;
  std::vector<std::string> folders;
};

void PrintTo(const CandidateCase& c, std::ostream* out) {
  *out << c.name;
}

class CandidateFolders : public testing::TestWithParam<CandidateCase> {};

// Nothing is opened here: the paths only need to be well formed.
TEST_P(CandidateFolders, FollowTheTableInOrder) {
  std::vector<std::unique_ptr<test::ScopedEnvironment>> environment;
  for (const char* name : kVariables) {
    const auto found = GetParam().variables.find(name);
    environment.push_back(std::make_unique<test::ScopedEnvironment>(
        name, found == GetParam().variables.end() ? std::nullopt
                                                  : std::optional<std::string>(found->second)));
  }
  EXPECT_EQ(candidate_folders(GetParam().system_rows), GetParam().folders);
}

const std::vector<std::string> kDataRows = {"/d/CrashDumps", "/d/Microsoft/Windows/INetCache",
                                            "/d/Microsoft/Windows/WER/ReportArchive"};

std::vector<std::string> with_data_rows(std::vector<std::string> folders) {
  folders.insert(folders.end(), kDataRows.begin(), kDataRows.end());
  return folders;
}

INSTANTIATE_TEST_SUITE_P(
    Environment, CandidateFolders,
    testing::Values(
        CandidateCase{"TempAndTmpAreRowsOfTheirOwn",
                      {{"TEMP", "/t"}, {"TMP", "/t"}, {"LOCALAPPDATA", "/d"}},
                      false,
                      with_data_rows({"/t", "/t"})},
        CandidateCase{"TempUnsetStartsWithTmp",
                      {{"TMP", "/m"}, {"TMPDIR", "/x"}, {"LOCALAPPDATA", "/d"}},
                      false,
                      with_data_rows({"/m"})},
        CandidateCase{"AnEmptyTempIsNotSet",
                      {{"TEMP", ""}, {"TMP", "/m"}, {"LOCALAPPDATA", "/d"}},
                      false,
                      with_data_rows({"/m"})},
        CandidateCase{"NeitherSetTakesTmpdir",
                      {{"TMPDIR", "/x"}, {"LOCALAPPDATA", "/d"}},
                      false,
                      with_data_rows({"/x"})},
        CandidateCase{
            "NothingSetTakesSlashTmp", {{"LOCALAPPDATA", "/d/"}}, false, with_data_rows({"/tmp"})},
        CandidateCase{"DataFolderFromXdgWhenLocalAppDataIsEmpty",
                      {{"TEMP", "/t"}, {"LOCALAPPDATA", ""}, {"XDG_DATA_HOME", "/d"}},
                      false,
                      with_data_rows({"/t"})},
        CandidateCase{"SystemRowsNeedTheirVariables",
                      {{"TEMP", "/t"}, {"LOCALAPPDATA", "/d"}},
                      true,
                      with_data_rows({"/t"})},
        CandidateCase{
            "SystemRows",
            {{"TEMP", "/t"}, {"LOCALAPPDATA", "/d"}, {"WINDIR", "/w/"}, {"PROGRAMDATA", "/p"}},
            true,
            {"/t", "/d/CrashDumps", "/d/Microsoft/Windows/INetCache",
             "/d/Microsoft/Windows/WER/ReportArchive", "/w/Temp",
             "/p/Microsoft/Windows/WER/ReportQueue", "/p/Microsoft/Windows/WER/ReportArchive"}},
        CandidateCase{"SystemRowsNotAsked",
                      {{"TEMP", "/t"}, {"LOCALAPPDATA", "/d"}, {"WINDIR", "/w"}},
                      false,
                      with_data_rows({"/t"})}),
    test::CaseName());

}  // namespace
}  // namespace talvo
