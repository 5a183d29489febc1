// The log export: the start-up log, its panic lines and the history, in that
// order under their headings, in one new UTF-8 file that replaces nothing.

#include "shell/log_export.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "kit/environment.h"
#include "kit/temp_folder.h"
#include "logs/startup_log.h"
#include "platform/base/unicode.h"
#include "platform/run/process_runner.h"
#include "store/data_folder.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;

TEST(ExportedLogsText, HoldsTheThreePartsInOrder) {
  const std::string log =
      "[1700000000] lancement, args=[]\n"
      "[1700000001] PANIC: thread 'scan' panicked at a.cpp:1:1:\n"
      "[1700000002] tray: ok";
  // The second event has no date_epoch, so it is printed at epoch zero.
  const std::vector<HistoryEvent> history = {
      {.etype = "Protection",
       .title = "Rançongiciel arrêté",
       .detail = "chiffrait vos fichiers\nFichiers touchés :\n/home/u/a.docx",
       .status = "Bloquée",
       .date_epoch = 1'700'000'100},
      {.etype = "Actions", .title = "Fichier restauré", .detail = "ok", .status = "Terminé"},
  };
  // Each part opens with its heading and the incidents part repeats only the PANIC lines. A
  // multi-line detail continues on lines indented by two spaces, and the status closes the event's
  // last line in parentheses.
  EXPECT_EQ(exported_logs_text(log, history),
            "===== Journal de démarrage (startup.log) =====\n"
            "[1700000000] lancement, args=[]\n"
            "[1700000001] PANIC: thread 'scan' panicked at a.cpp:1:1:\n"
            "[1700000002] tray: ok\n"
            "\n===== Journal des incidents =====\n"
            "[1700000001] PANIC: thread 'scan' panicked at a.cpp:1:1:\n"
            "\n===== Historique =====\n"
            "[2023-11-14 22:15:00 UTC] Protection — Rançongiciel arrêté : chiffrait vos fichiers\n"
            "  Fichiers touchés :\n"
            "  /home/u/a.docx (Bloquée)\n"
            "[1970-01-01 00:00:00 UTC] Actions — Fichier restauré : ok (Terminé)\n");
}

TEST(ExportedLogsText, SaysWhatIsEmptyAndStaysUtf8) {
  // Two bytes that are not UTF-8 in the log, and an empty history.
  const std::string text = exported_logs_text("[1] fichier /tmp/\xff\xfe.bin\n", {});
  EXPECT_TRUE(platform::is_valid_utf8(text));
  // Each invalid byte becomes the same three-byte sequence, so the whole text stays valid.
  EXPECT_NE(text.find("/tmp/\xEF\xBF\xBD\xEF\xBF\xBD.bin"), std::string::npos);
  // Without a PANIC line the incidents part says so, and an empty history prints (vide).
  EXPECT_NE(text.find("Aucun incident enregistré.\n"), std::string::npos);
  EXPECT_TRUE(text.ends_with("===== Historique =====\n(vide)\n"));
}

class LogExport : public testing::Test {
 protected:
  test::TempFolder root;
  // log_startup and export_logs both find their data folder through this variable, inside the
  // temporary root.
  test::ScopedEnvironment local{"LOCALAPPDATA", (root / "data").string()};
};

TEST_F(LogExport, WritesANewFileAndAnswersItsPath) {
  // One start-up line that the export must then carry.
  log_startup("tray: ok");
  const fs::path target = root / "journaux.txt";
  const auto saved = export_logs(target.string());
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(*saved, target.string());
  const std::string text = test::read_file(target);
  EXPECT_TRUE(text.starts_with("===== Journal de démarrage (startup.log) =====\n[")) << text;
  EXPECT_NE(text.find("] tray: ok\n"), std::string::npos);
  // The new file is readable and writable by its owner only.
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(LogExport, ReplacesNothingThatStandsThere) {
  const fs::path existing = root.write("journaux.txt", "à garder");
  const fs::path elsewhere = root.write("ailleurs.txt", "intact");
  const fs::path link = root / "lien.txt";
  fs::create_symlink(elsewhere, link);
  // An existing file and a link to another file get the same refusal naming the given path; the
  // link is not followed.
  for (const fs::path& target : {existing, link}) {
    const auto saved = export_logs(target.string());
    ASSERT_FALSE(saved) << target;
    EXPECT_EQ(saved.error(),
              "Export impossible : " + target.string() + " existe déjà (rien n’a été remplacé).");
  }
  // Neither the existing file nor the link's target was changed.
  EXPECT_EQ(test::read_file(existing), "à garder");
  EXPECT_EQ(test::read_file(elsewhere), "intact");
}

TEST_F(LogExport, RefusesAPathThatIsNotAbsoluteOrAFolderThatIsMissing) {
  // A relative path is refused with the path quoted in the message.
  const auto relative = export_logs("journaux.txt");
  ASSERT_FALSE(relative);
  EXPECT_EQ(relative.error(), "Export impossible : chemin invalide « journaux.txt »");
  // A missing parent folder also fails; only the message prefix is fixed.
  const auto missing = export_logs((root / "absent" / "journaux.txt").string());
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with("Export impossible : ")) << missing.error();
}

// A data folder of another user is not read: its log is not exported.
TEST_F(LogExport, ADataFolderThatWasRefusedIsNotRead) {
  root.write("data/TALVO/startup.log", "[1] planté par un autre\n");
  // Hands the whole TALVO folder and its log to another owner.
  ASSERT_TRUE(platform::run_process("chown", {"-R", "1234:1234", (root / "data/TALVO").string()}));
  // The check records exactly one refusal, for that folder.
  const DataFolderCheck check = check_data_folders();
  ASSERT_EQ(check.refusals.size(), 1u);
  const fs::path target = root / "journaux.txt";
  // The export fails with that refusal in its message and creates no file.
  EXPECT_EQ(export_logs(target.string()),
            std::unexpected("Lecture du journal impossible : " + check.refusals[0]));
  EXPECT_FALSE(fs::exists(target));
  fs::remove_all(root / "data/TALVO");
  (void)check_data_folders();
}

}  // namespace
}  // namespace talvo
