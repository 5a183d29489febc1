// The Windows repair, Explorer history and volume analysis backends against
// stand-ins for PowerShell, DISM and cmd.
#include <gtest/gtest.h>

#include "kit/case_name.h"
#include "kit/child_processes.h"
#include "kit/environment.h"
#include "kit/eventually.h"
#include "kit/outcome.h"
#include "kit/standin.h"
#include "kit/temp_folder.h"
#include "windows/explorer_history.h"
#include "windows/system_check.h"
#include "windows/volume_analysis.h"

namespace talvo::windows {
namespace {

namespace fs = std::filesystem;

// The message given for every repair kind when the administrator check does not answer True.
constexpr std::string_view kNoRights =
    "Droits administrateur requis. Relancez TALVO en tant qu'administrateur pour réparer Windows.";

class DismRepair : public testing::Test {
 protected:
  // The administrator check is the PowerShell call whose script contains IsInRole, and True with a
  // CRLF passes it; tests that skip this get the rights failure.
  void administrator() {
    standin.answer("powershell", {.stdout_bytes = "True\r\n", .match = "IsInRole"});
  }

  test::Standin standin;
};

TEST_F(DismRepair, NeedsAnAdministratorBeforeLookingAtTheKind) {
  // The rights check comes first: even an unknown kind gets the rights message, and neither DISM
  // nor cmd is started.
  for (const std::string kind : {"sfc", "dism", "autre"}) {
    EXPECT_EQ(test::describe(repair_system(kind)), "failed:" + std::string(kNoRights)) << kind;
  }
  EXPECT_TRUE(standin.calls("DISM").empty());
  EXPECT_TRUE(standin.calls("cmd").empty());
}

TEST_F(DismRepair, KnowsOnlyTheTwoKindsInSmallLetters) {
  administrator();
  // Kind matching is exact and case-sensitive, so capitals, an empty string and other tool names
  // are all rejected.
  for (const std::string kind : {"SFC", "DISM", "", "chkdsk"}) {
    EXPECT_EQ(test::describe(repair_system(kind)), "failed:Type de réparation inconnu.") << kind;
  }
  EXPECT_TRUE(standin.calls("DISM").empty());
  EXPECT_TRUE(standin.calls("cmd").empty());
}

TEST_F(DismRepair, DismAnswersItsTrimmedReportWhateverItsExitCode) {
  administrator();
  standin.answer("DISM", {.stdout_bytes = "\r\nOutil Gestion et maintenance des images de "
                                          "déploiement\r\nAucun endommagement détecté.\r\n",
                          .stderr_bytes = "Erreur : 87\r\n",
                          .exit_code = 87});
  // Exit code 87 does not make this a failure; the text is stdout followed by stderr, with the
  // whole trimmed at both ends.
  EXPECT_EQ(test::describe(repair_system("dism")),
            "ok:Outil Gestion et maintenance des images de déploiement\r\nAucun endommagement "
            "détecté.\r\nErreur : 87");
  // DISM runs only the image health check, with these three arguments.
  EXPECT_EQ(standin.calls("DISM"),
            (std::vector<std::vector<std::string>>{{"/Online", "/Cleanup-Image", "/CheckHealth"}}));
}

TEST_F(DismRepair, AnEmptyDismReportIsAnEmptyText) {
  administrator();
  // A report of whitespace alone trims to nothing, and the outcome still succeeds with empty text.
  standin.answer("DISM", {.stderr_bytes = " \r\n"});
  EXPECT_EQ(test::describe(repair_system("dism")), "ok:");
}

TEST_F(DismRepair, DismThatCannotStartFails) {
  administrator();
  // Only PowerShell is there.
  const test::TempFolder bin;
  // PATH then holds only a link to powershell, so the administrator check passes while DISM and
  // cmd cannot be found; each kind puts its own French prefix before the runner's error text.
  fs::create_symlink(standin.program_folder() / "powershell", bin / "powershell");
  const test::ScopedEnvironment path{"PATH", bin.path().string()};
  EXPECT_EQ(test::describe(repair_system("dism")), "failed:DISM a échoué : program not found");
  EXPECT_EQ(test::describe(repair_system("sfc")),
            "failed:Lancement SFC impossible : program not found");
}

TEST_F(DismRepair, SfcStartsInItsOwnWindowAndIsReapedWithoutBeingWaitedFor) {
  administrator();
  // sfc is not waited for, so the answer comes at once; start with an empty title opens sfc
  // /scannow in its own window.
  EXPECT_EQ(test::describe(repair_system("sfc")),
            "ok:Analyse SFC /scannow lancée en arrière-plan (plusieurs minutes).");
  ASSERT_TRUE(test::eventually([&] { return standin.calls("cmd").size() == 1; }));
  EXPECT_EQ(standin.calls("cmd")[0],
            (std::vector<std::string>{"/C", "start", "", "sfc", "/scannow"}));
  // Even without waiting, cmd must be reaped once it exits, so no child of this test process
  // remains.
  EXPECT_TRUE(test::eventually([] { return test::own_children().empty(); }))
      << "cmd was left behind as a zombie";
}

class RegistryTraces : public testing::Test {
 protected:
  // The script of each PowerShell call, in call order; the script is each call's last argument.
  std::vector<std::string> scripts() const {
    std::vector<std::string> scripts;
    for (const auto& call : standin.calls("powershell")) scripts.push_back(call.back());
    return scripts;
  }

  test::Standin standin;
};

TEST_F(RegistryTraces, ChecksThatEachKeyIsGoneAfterItsRemoval) {
  // No answer is set, so no run prints X, nothing counts as cleared, and the message says there
  // was nothing to erase.
  EXPECT_EQ(clear_privacy_traces().value_or(""), "Historique Windows : rien à effacer.");
  // The first script is spelled out: an existing key is removed recursively, and X is printed only
  // if the key is then gone, so an absent or unremovable key is not counted.
  EXPECT_EQ(
      scripts(),
      (std::vector<std::string>{
          R"(if (Test-Path 'HKCU:\Software\Microsoft\Windows\CurrentVersion\Explorer\)"
          R"(RecentDocs') { Remove-Item -Path 'HKCU:\Software\Microsoft\Windows\)"
          R"(CurrentVersion\Explorer\RecentDocs' -Recurse -Force -ErrorAction SilentlyContinue; )"
          R"(if (-not (Test-Path 'HKCU:\Software\Microsoft\Windows\CurrentVersion\Explorer\)"
          R"(RecentDocs')) { 'X' } })",
          privacy_trace_script(kPrivacyTraceKeys[1]),
          privacy_trace_script(kPrivacyTraceKeys[2]),
      }));
  // The keys run in the order recent documents, Run commands, typed paths, the same order the
  // message names them.
  EXPECT_TRUE(kPrivacyTraceKeys[1].ends_with("Explorer\\RunMRU"));
  EXPECT_TRUE(kPrivacyTraceKeys[2].ends_with("Explorer\\TypedPaths"));
}

TEST_F(RegistryTraces, CountsOnlyTheKeysThatWereCleared) {
  standin.answer("powershell", {.stdout_bytes = "X\r\n", .match = "RunMRU"});
  EXPECT_EQ(clear_privacy_traces().value_or(""),
            "Historique Windows effacé (1 liste(s) sur 3 : documents récents, commandes « "
            "Exécuter », chemins tapés).");
}

TEST_F(RegistryTraces, AFailingRunDoesNotCountButTheOthersGoOn) {
  // A run counts only when it exits with 0 and its trimmed output is X. The failing RecentDocs run
  // and the Y answer do not count, and the padded X does, giving 1 of 3; all three scripts still
  // run.
  standin.answer("powershell", {.stdout_bytes = "X", .exit_code = 1, .match = "RecentDocs"});
  standin.answer("powershell", {.stdout_bytes = "Y\r\n", .match = "RunMRU"});
  standin.answer("powershell", {.stdout_bytes = " X \r\n", .match = "TypedPaths"});
  EXPECT_EQ(clear_privacy_traces().value_or(""),
            "Historique Windows effacé (1 liste(s) sur 3 : documents récents, commandes « "
            "Exécuter », chemins tapés).");
  EXPECT_EQ(scripts().size(), 3u);
}

TEST_F(RegistryTraces, WithoutPowerShellItFailsInsteadOfFindingNothing) {
  // Failing to start PowerShell must be an error, not a count of zero cleared keys.
  const test::ScopedEnvironment no_programs("PATH", "/nonexistent");
  EXPECT_EQ(clear_privacy_traces(),
            std::unexpected(
                std::string("Effacement de l’historique Windows impossible : program not found")));
}

TEST_F(RegistryTraces, CountsAllThree) {
  // Without .match this answer applies to all three scripts.
  standin.answer("powershell", {.stdout_bytes = "X\n"});
  EXPECT_EQ(clear_privacy_traces().value_or(""),
            "Historique Windows effacé (3 liste(s) sur 3 : documents récents, commandes « "
            "Exécuter », chemins tapés).");
}

struct AnalysisCase {
  std::string name;
  test::StandinAnswer answer;
  std::string outcome;
};

class VolumeAnalysis : public testing::TestWithParam<AnalysisCase> {};

TEST_P(VolumeAnalysis, AnswersWhatWindowsPrinted) {
  test::Standin standin;
  standin.answer("powershell", GetParam().answer);
  EXPECT_EQ(test::describe(analyze_system_disk()), GetParam().outcome);
  const auto calls = standin.calls("powershell");
  ASSERT_EQ(calls.size(), 1u);
  // One script whatever the output; it folds the verbose and error streams into stdout as a single
  // string.
  EXPECT_EQ(calls[0].back(), "Optimize-Volume -DriveLetter C -Analyze -Verbose 2>&1 | Out-String");
}

// Output is trimmed, and a fixed completion message replaces it when nothing is left; a non-zero
// exit gives trimmed stderr after a prefix naming administrator rights.
INSTANTIATE_TEST_SUITE_P(
    Outputs, VolumeAnalysis,
    testing::Values(
        AnalysisCase{
            "Report",
            {.stdout_bytes = "\r\nCOMMENTAIRES : Analyse de C:\r\nFragmentation : 3 %\r\n"},
            "ok:COMMENTAIRES : Analyse de C:\r\nFragmentation : 3 %"},
        AnalysisCase{
            "OnlyWhiteSpace", {.stdout_bytes = " \r\n\t\r\n"}, "ok:Analyse du disque C: terminée."},
        AnalysisCase{"Failure",
                     {.stderr_bytes = "\r\nOptimize-Volume : Accès refusé.\r\n", .exit_code = 1},
                     "failed:Analyse impossible (droits administrateur requis) : "
                     "Optimize-Volume : Accès refusé."}),
    test::CaseName());

TEST(VolumeAnalysisWithoutPowerShell, FailsWithTheRunnersText) {
  const test::TempFolder empty;
  const test::ScopedEnvironment path{"PATH", empty.path().string()};
  // Even a missing PowerShell gets the rights prefix, followed by the runner's own error text.
  EXPECT_EQ(test::describe(analyze_system_disk()),
            "failed:Analyse impossible (droits administrateur requis) : program not found");
}

}  // namespace
}  // namespace talvo::windows
