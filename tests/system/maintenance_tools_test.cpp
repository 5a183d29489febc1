// The integrity check, privacy traces and disk analysis in their answers.
#include <gtest/gtest.h>

#include "kit/case_name.h"
#include "kit/child_processes.h"
#include "kit/environment.h"
#include "kit/eventually.h"
#include "kit/outcome.h"
#include "kit/standin.h"
#include "kit/temp_folder.h"
#include "platform/xdg/recent_files.h"
#include "system/disk_analysis.h"
#include "system/privacy_traces.h"
#include "system/system_repair.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;

// Makes count paths "/stem/01" onward, padded to two digits, to fill the differing-file list past
// its limit.
std::vector<std::string> numbered(std::string_view stem, int count) {
  std::vector<std::string> files;
  for (int i = 1; i <= count; ++i) files.push_back(fmt::format("/{}/{:02}", stem, i));
  return files;
}

// One package-check result and the exact French report it must produce.
struct ReportCase {
  std::string name;
  platform::PackageCheck check;
  std::string report;
};

class PackageReports : public testing::TestWithParam<ReportCase> {};

// The report names at most ten differing files; the eleven-file case shows the rest folded into a
// count line.
TEST_P(PackageReports, CountAndNameTheFirstTenFiles) {
  EXPECT_EQ(package_check_report(GetParam().check), GetParam().report);
}

// missing counts files already among differing, hence "2 (dont 1 absent)". Unreadable files get
// their own section after the verdict, even when nothing differs.
INSTANTIATE_TEST_SUITE_P(
    Checks, PackageReports,
    testing::Values(ReportCase{"AllSound",
                               {.packages = 1014},
                               "Paquets vérifiés : 1014\n"
                               "Aucun fichier ne diffère de son paquet."},
                    ReportCase{"ChangedAndMissing",
                               {.packages = 3, .differing = {"/etc/a", "/usr/bin/b"}, .missing = 1},
                               "Paquets vérifiés : 3\n"
                               "Fichiers qui diffèrent de leur paquet : 2 (dont 1 absent)\n"
                               "  • /etc/a\n  • /usr/bin/b"},
                    ReportCase{"ElevenDiffer",
                               {.packages = 9, .differing = numbered("f", 11)},
                               "Paquets vérifiés : 9\nFichiers qui diffèrent de leur paquet : 11\n"
                               "  • /f/01\n  • /f/02\n  • /f/03\n  • /f/04\n  • /f/05\n  • /f/06\n"
                               "  • /f/07\n  • /f/08\n  • /f/09\n  • /f/10\n  … et 1 autre"},
                    ReportCase{"Unreadable",
                               {.packages = 2, .unreadable = {"/etc/default/cacerts"}},
                               "Paquets vérifiés : 2\nAucun fichier ne diffère de son paquet.\n"
                               "Fichiers illisibles sans droits administrateur : 1\n"
                               "  • /etc/default/cacerts"}),
    test::CaseName());

// Only "sfc" and "dism" in lower case are accepted. Upper-case forms, an empty string and any
// other kind fail with the same message and start no terminal.
TEST(Repair, KnowsOnlyTheTwoKindsInSmallLetters) {
  const test::Standin standin;
  for (const std::string kind : {"SFC", "DISM", "", "chkdsk"}) {
    EXPECT_EQ(test::describe(repair_system(kind)), "failed:Type de réparation inconnu.") << kind;
  }
  EXPECT_TRUE(standin.calls("x-terminal-emulator").empty());
}

// sfc opens x-terminal-emulator with -e sh -c and a command that starts dpkg --verify by its
// quoted absolute path. The call returns before the terminal ends, so the launch is awaited with
// eventually, and the last check shows the terminal is reaped and not left as a zombie.
TEST(Repair, SfcOpensTheCheckInATerminalAndIsReapedWithoutBeingWaitedFor) {
  const test::Standin standin;
  EXPECT_EQ(test::describe(repair_system("sfc")),
            "ok:Vérification dpkg --verify lancée dans un terminal (plusieurs minutes).");
  ASSERT_TRUE(test::eventually([&] { return standin.calls("x-terminal-emulator").size() == 1; }));
  const std::vector<std::string> call = standin.calls("x-terminal-emulator")[0];
  ASSERT_EQ(call.size(), 4u);
  EXPECT_EQ((std::vector<std::string>{call[0], call[1], call[2]}),
            (std::vector<std::string>{"-e", "sh", "-c"}));
  // dpkg from the system's folders, whatever the terminal's PATH holds.
  EXPECT_TRUE(call[3].starts_with("'/usr/bin/dpkg' --verify; ")) << call[3];
  EXPECT_TRUE(test::eventually([] { return test::own_children().empty(); }))
      << "the terminal was left behind as a zombie";
}

// With PATH and the system program folders both empty, dpkg cannot be found. sfc and dism each
// fail under their own prefix, and both messages list the four standard folders.
TEST(Repair, WithoutATerminalOrDpkgTheFailureSaysSo) {
  const test::TempFolder empty;
  const test::ScopedEnvironment path{"PATH", empty.path().string()};
  const test::ScopedSystemProgramFolders system_folders({empty.path()});
  EXPECT_EQ(test::describe(repair_system("sfc")),
            "failed:Lancement du terminal impossible : dpkg : introuvable dans les dossiers du "
            "système (/usr/bin, /usr/sbin, /bin, /sbin)");
  EXPECT_EQ(test::describe(repair_system("dism")),
            "failed:Vérification des paquets impossible : dpkg : introuvable dans les dossiers "
            "du système (/usr/bin, /usr/sbin, /bin, /sbin)");
}

// Only PATH is emptied here. dpkg is still found in the system folders, so the failure comes from
// the terminal lookup, which goes through PATH.
TEST(Repair, WithoutATerminalTheFailureSaysSo) {
  const test::TempFolder empty;
  const test::ScopedEnvironment path{"PATH", empty.path().string()};
  EXPECT_EQ(test::describe(repair_system("sfc")),
            "failed:Lancement du terminal impossible : program not found");
}

// A cleanup result and its described answer, prefixed ok: or failed:.
struct CleanupCase {
  std::string name;
  PrivacyCleanup cleanup;
  std::string answer;
};

class PrivacyAnswers : public testing::TestWithParam<CleanupCase> {};

TEST_P(PrivacyAnswers, CountTheListsClearedAndSayWhatFailed) {
  EXPECT_EQ(test::describe(privacy_cleanup_text(GetParam().cleanup)), GetParam().answer);
}

// A list counts as cleared when it lost at least one entry. A failure beside a cleared list keeps
// the answer ok with a "Non effacé" note; only a failure with nothing cleared makes it failed.
INSTANTIATE_TEST_SUITE_P(
    Cleanups, PrivacyAnswers,
    testing::Values(
        CleanupCase{"Nothing", {.recent_files = 0}, "ok:Historique récent : rien à effacer."},
        CleanupCase{"Both",
                    {.recent_files = 4, .thumbnails = 20},
                    "ok:Historique récent effacé (2 listes sur 2 : documents récents, "
                    "miniatures)."},
        CleanupCase{"OnlyThumbnails",
                    {.recent_files = 0, .thumbnails = 1},
                    "ok:Historique récent effacé (1 liste sur 2 : documents récents, "
                    "miniatures)."},
        CleanupCase{"OneFailed",
                    {.recent_files = 3, .thumbnails = 0, .thumbnails_failure = "/c : refus"},
                    "ok:Historique récent effacé (1 liste sur 2 : documents récents, "
                    "miniatures). Non effacé : miniatures (/c : refus)."},
        CleanupCase{"NothingClearedAndAFailure",
                    {.recent_files = std::unexpected(std::string("/r : refus"))},
                    "failed:Effacement de l’historique impossible : documents récents (/r : "
                    "refus)"}),
    test::CaseName());

// Both XDG folders point into a temporary root, so the run reads and clears only files under it.
// The bookmark file keeps its xbel root but loses every bookmark. The thumbnail folder is emptied
// but kept, since is_empty needs it to exist. A second run then finds nothing to clear.
TEST(PrivacyTraces, EmptyTheUsersListAndThumbnails) {
  const test::TempFolder root;
  const test::ScopedEnvironment data("XDG_DATA_HOME", (root / "data").string());
  const test::ScopedEnvironment cache("XDG_CACHE_HOME", (root / "cache").string());
  root.write("data/recently-used.xbel",
             "<xbel version=\"1.0\">\n<bookmark href=\"file:///a\"/>\n</xbel>\n");
  root.write("cache/thumbnails/normal/a.png", "png");
  EXPECT_EQ(test::describe(clear_privacy_traces()),
            "ok:Historique récent effacé (2 listes sur 2 : documents récents, miniatures).");
  EXPECT_NE(test::read_file(root / "data/recently-used.xbel").find("<xbel version=\"1.0\""),
            std::string::npos);
  EXPECT_EQ(test::read_file(root / "data/recently-used.xbel").find("<bookmark"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(root / "cache/thumbnails/normal"));
  EXPECT_EQ(test::describe(clear_privacy_traces()), "ok:Historique récent : rien à effacer.");
}

// Numbers follow French style: a decimal comma with one digit after it, and a narrow no-break
// space (U+202F) between thousands. 12 of 1000 files is 1,2 %, and 500 of 4000 bytes is 12,5 %,
// which calls for optimisation. In the second call, bounded adds the limit note from a default
// FragmentBounds, zero bytes give 0,0 %, zero takes the singular fichier, and the unreadable line
// appears only when its count is nonzero.
TEST(DiskAnalysis, ReportsTheSharesInFrench) {
  const platform::FragmentBounds bounds;
  const DiskOptimiser ext4{.file_system = "ext4", .tool = "e4defrag"};
  EXPECT_EQ(fragmentation_report("/",
                                 {.files = 1000,
                                  .fragmented_files = 12,
                                  .bytes = 4000,
                                  .fragmented_bytes = 500,
                                  .unreadable = 0,
                                  .bounded = false},
                                 bounds, ext4),
            "Analyse de la fragmentation de / :\n"
            "Fichiers analysés : 1\u202F000\n"
            "Fichiers fragmentés : 1,2 % (12 fichiers)\n"
            "Octets dans des fichiers fragmentés : 12,5 %\n"
            "Une optimisation du disque est recommandée : e4defrag peut la faire (ext4).");
  EXPECT_EQ(fragmentation_report("/",
                                 {.files = 100000,
                                  .fragmented_files = 0,
                                  .bytes = 0,
                                  .fragmented_bytes = 0,
                                  .unreadable = 7,
                                  .bounded = true},
                                 bounds, ext4),
            "Analyse de la fragmentation de / :\n"
            "Fichiers analysés : 100\u202F000 (analyse limitée à 100\u202F000 fichiers ou 30 s)\n"
            "Fichiers fragmentés : 0,0 % (0 fichier)\n"
            "Octets dans des fichiers fragmentés : 0,0 %\n"
            "Fichiers illisibles, ignorés : 7\n"
            "Le disque n’a pas besoin d’être optimisé.");
}

// One row of the advice table: fragmented bytes out of 1000, the file system with the tool found
// for it, and the expected last line of the report.
struct AdviceCase {
  const char* name;
  std::uint64_t fragmented_bytes;  // of 1,000
  DiskOptimiser optimiser;
  const char* advice;
};

// GoogleTest prints a parameter through this overload, so a failure names its case instead of
// dumping the struct's bytes.
void PrintTo(const AdviceCase& c, std::ostream* out) {
  *out << c.name;
}

class DiskAdvice : public testing::TestWithParam<AdviceCase> {};

// An optimisation is recommended only where a tool of the system can make it.
TEST_P(DiskAdvice, RecommendsOnlyWhatCanBeDone) {
  const platform::Fragmentation found{.files = 10,
                                      .fragmented_files = 1,
                                      .bytes = 1000,
                                      .fragmented_bytes = GetParam().fragmented_bytes,
                                      .unreadable = 0,
                                      .bounded = false};
  const std::string report = fragmentation_report("/", found, {}, GetParam().optimiser);
  // Only the final line, the advice, is compared.
  EXPECT_EQ(report.substr(report.rfind('\n') + 1), GetParam().advice);
}

// 500 of 1000 bytes (50 %) calls for optimisation, while 100 of 1000 (10 %) does not. Without a
// tool, the advice names the file system's defragmenter as not installed, or says that nothing can
// defragment it when it has none.
INSTANTIATE_TEST_SUITE_P(
    Table, DiskAdvice,
    testing::Values(
        AdviceCase{"ext4_with_its_tool",
                   500,
                   {"ext4", "e4defrag"},
                   "Une optimisation du disque est recommandée : e4defrag peut la faire (ext4)."},
        AdviceCase{"btrfs_with_its_tool",
                   500,
                   {"btrfs", "btrfs"},
                   "Une optimisation du disque est recommandée : btrfs peut la faire (btrfs)."},
        AdviceCase{"xfs_tool_missing",
                   500,
                   {"xfs", ""},
                   "Une optimisation demanderait xfs_fsr, qui n’est pas installé."},
        AdviceCase{
            "overlay_has_no_tool",
            500,
            {"overlay", ""},
            "Aucun outil ne défragmente ce système de fichiers (overlay) : rien à optimiser ici."},
        AdviceCase{
            "at_the_threshold", 100, {"overlay", ""}, "Le disque n’a pas besoin d’être optimisé."}),
    test::CaseName());

// Of the names tried, only ext4, xfs and btrfs have a defragmenter; ext3 and vfat get an empty
// name.
TEST(DiskAnalysis, NamesEachFileSystemsDefragmenter) {
  EXPECT_EQ(defragmenter_of("ext4"), "e4defrag");
  EXPECT_EQ(defragmenter_of("xfs"), "xfs_fsr");
  EXPECT_EQ(defragmenter_of("btrfs"), "btrfs");
  EXPECT_EQ(defragmenter_of("ext3"), "");
  EXPECT_EQ(defragmenter_of("vfat"), "");
}

}  // namespace
}  // namespace talvo
