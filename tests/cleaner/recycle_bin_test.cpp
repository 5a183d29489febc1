/*
 * Checks how the recycle-bin answer is formed from a contents query and an emptying code, and how
 * purge_recycle_bin empties the Trash under the test's data folder. RecycleBinOutcome hands
 * recycle_bin_outcome a fixed query result and an emptying callback, then compares the French
 * answer and whether the callback ran. The Trash fixture lays out files/ and info/ entries on
 * disk, runs purge_recycle_bin, and checks what it answers and what is left. This includes a file
 * that cannot be removed and a files folder the user may list but not enter.
 */
#include "cleaner/recycle_bin.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "french/figures.h"
#include "kit/case_name.h"
#include "kit/cleaner_fixture.h"
#include "kit/effective_user.h"
#include "kit/test_user.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;
using platform::RecycleBinContents;
using platform::ResultCode;
using test::entries_below;

// One outcome: the contents query's result or failure code, the code the emptying returns, the
// expected answer (a message, or an error message), and whether the emptying was called at all.
struct OutcomeCase {
  std::string name;
  std::expected<RecycleBinContents, ResultCode> query;
  ResultCode emptying;
  std::expected<std::string, std::string> answer;
  bool emptied;
};

void PrintTo(const OutcomeCase& c, std::ostream* out) {
  *out << c.name;
}

class RecycleBinOutcome : public testing::TestWithParam<OutcomeCase> {};

TEST_P(RecycleBinOutcome, FollowsTheQueryAndTheEmptying) {
  bool emptied = false;
  // The callback only records that it ran and returns the case's code, so each case shows both the
  // answer and whether emptying was attempted.
  const auto answer = recycle_bin_outcome(GetParam().query, [&] {
    emptied = true;
    return GetParam().emptying;
  });
  EXPECT_EQ(answer, GetParam().answer);
  EXPECT_EQ(emptied, GetParam().emptied);
}

// As these cases show, sizes use decimal units with one digit after a comma: 5242880 bytes gives
// 5,2 Mo and 300000 gives 300,0 Ko. The verb stays singular below two (1,5 Mo libéré) and is
// plural from two on (3,0 Mo libérés), and 0 or 1 byte is written as octet. Codes 0, 1 and
// 0x8000FFFF count as success, while 0x80070005 and 0x8000000A fail and are printed as 0x with
// eight upper-case hex digits. A failed query or zero items answers already empty without
// emptying, unless folders went unread.
INSTANTIATE_TEST_SUITE_P(
    Codes, RecycleBinOutcome,
    testing::Values(
        OutcomeCase{"ThreeItems", RecycleBinContents{3, 5242880}, 0,
                    "Corbeille vidée : 3 éléments, 5,2 Mo libérés.", true},
        OutcomeCase{"LessThanAMegabyte", RecycleBinContents{1, 300'000}, 0,
                    "Corbeille vidée : 1 élément, 300,0 Ko libérés.", true},
        OutcomeCase{"BelowTwoMegabytes", RecycleBinContents{1, 1'500'000}, 0,
                    "Corbeille vidée : 1 élément, 1,5 Mo libéré.", true},
        OutcomeCase{"OneByte", RecycleBinContents{1, 1}, 0,
                    "Corbeille vidée : 1 élément, 1 octet libéré.", true},
        OutcomeCase{"Empty", RecycleBinContents{0, 0}, 0, "Corbeille déjà vide.", false},
        OutcomeCase{"FailedQuery", std::unexpected(0x80070003u), 0, "Corbeille déjà vide.", false},
        OutcomeCase{"UnexpectedIsSuccess", RecycleBinContents{2, 3'000'000}, 0x8000FFFF,
                    "Corbeille vidée : 2 éléments, 3,0 Mo libérés.", true},
        OutcomeCase{"PositiveCodeIsSuccess", RecycleBinContents{1, 0}, 1,
                    "Corbeille vidée : 1 élément, 0 octet libéré.", true},
        OutcomeCase{"AccessDenied", RecycleBinContents{1, 10}, 0x80070005,
                    std::unexpected("Impossible de vider la corbeille (code 0x80070005)."), true},
        OutcomeCase{"SmallFailureCodeHasLeadingZeros", RecycleBinContents{1, 10}, 0x8000000A,
                    std::unexpected("Impossible de vider la corbeille (code 0x8000000A)."), true},
        OutcomeCase{"PartialSize",
                    RecycleBinContents{3, 5242880, {1, "/t/files/x a changé pendant le parcours"}},
                    0,
                    "Corbeille vidée : 3 éléments, 5,2 Mo libérés (taille partielle : 1 dossier "
                    "illisible — /t/files/x a changé pendant le parcours).",
                    true},
        OutcomeCase{
            "NothingCountedButFoldersUnreadIsNotEmpty",
            RecycleBinContents{0, 0, {2, "/t/files : Permission refusée (os error 13)", 13}},
            0x80070005, std::unexpected("Impossible de vider la corbeille (code 0x80070005)."),
            true}),
    test::CaseName());

// The user's Trash under the test's XDG_DATA_HOME.
class Trash : public test::CleanerTest {
 protected:
  // Paths below data/Trash; with no argument it is the Trash folder itself.
  fs::path trash(std::string_view relative = "") const { return at("data/Trash") / relative; }

  // An item named by the first component of `relative`, with its information file.
  void trash_item(const std::string& relative, std::string_view content) {
    // When relative has no slash, find answers npos and substr keeps the whole name. So report.pdf
    // gets report.pdf.trashinfo, while photos/a.jpg gets photos.trashinfo.
    root.write("data/Trash/files/" + relative, content);
    write_info(relative.substr(0, relative.find('/')));
  }

  // An information file in the Trash's key-value layout, named after the item with .trashinfo
  // added.
  void write_info(const std::string& name) {
    root.write("data/Trash/info/" + name + ".trashinfo",
               "[Trash Info]\nPath=/home/ana/" + name + "\nDeletionDate=2024-05-01T10:00:00\n");
  }
};

TEST_F(Trash, WithoutATrashFolderItIsAlreadyEmpty) {
  EXPECT_EQ(purge_recycle_bin(), "Corbeille déjà vide.");
}

// An information file with no matching item counts as nothing, and the purge leaves it in place.
TEST_F(Trash, WithNoItemsItIsAlreadyEmptyAndNothingIsTouched) {
  fs::create_directories(trash("files"));
  write_info("orphan");
  EXPECT_EQ(purge_recycle_bin(), "Corbeille déjà vide.");
  EXPECT_TRUE(fs::exists(trash("info/orphan.trashinfo")));
}

TEST_F(Trash, EmptiesItemsWithTheirInformationAndCountsThem) {
  trash_item("report.pdf", std::string(1024 * 1024, 'r'));
  trash_item("photos/a.jpg", std::string(1024 * 1024, 'a'));
  root.write("data/Trash/files/photos/deeper/b.jpg", std::string(512 * 1024, 'b'));
  outside.write("kept", "outside");
  fs::create_symlink(outside / "kept", trash("files/link"));
  write_info("link");
  write_info("orphan");
  // This line claims 2621440 bytes for photos, which really holds 1572864. The expected total,
  // 1048576 for report.pdf plus 1572864, is also 2621440, so believing the cache would give
  // 3670016 instead.
  root.write("data/Trash/directorysizes", "2621440 1714557600 photos\n");

  // Three items are counted (report.pdf, photos, link) and the orphan is not. The link adds the
  // length of its target path, which is the size a symbolic link itself has, not the size of the
  // file it points to.
  EXPECT_EQ(purge_recycle_bin(),
            "Corbeille vidée : 3 éléments, " +
                french::byte_size(2621440 + fs::read_symlink(trash("files/link")).native().size()) +
                " libérés.");
  EXPECT_TRUE(fs::is_empty(trash("files")));
  EXPECT_TRUE(fs::is_empty(trash("info")));
  EXPECT_FALSE(fs::exists(trash("directorysizes")));
  // The link's target outside the Trash is untouched, and a second purge finds nothing left.
  EXPECT_EQ(test::read_file(outside / "kept"), "outside");
  EXPECT_EQ(purge_recycle_bin(), "Corbeille déjà vide.");
}

TEST_F(Trash, AnItemThatCannotBeRemovedFailsWithItsCodeAndKeepsItsInformation) {
  trash_item("stuck/held.txt", "held");
  trash_item("gone.txt", "gone");
  // The immutable attribute makes held.txt, and so the stuck folder, unremovable; the test is
  // skipped where the attribute cannot be set.
  const test::ScopedImmutable immutable(trash("files/stuck/held.txt"));
  if (!immutable.set()) GTEST_SKIP() << "this file system keeps no immutable attribute";

  EXPECT_EQ(purge_recycle_bin(),
            std::unexpected<std::string>("Impossible de vider la corbeille (code 0x80070005)."));
  // gone.txt and its information file are removed although the purge fails; stuck keeps its
  // information file.
  EXPECT_EQ(entries_below(trash("files")), (std::set<std::string>{"stuck", "stuck/held.txt"}));
  EXPECT_EQ(entries_below(trash("info")), (std::set<std::string>{"stuck.trashinfo"}));
}

// The user's Trash, whose files folder the user may list but not look into:
// what it holds is unknown, so it is neither empty nor emptied.
TEST_F(Trash, WithAFilesFolderItCannotLookIntoItIsNeitherEmptyNorEmptied) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  const std::uint32_t user = test::test_user();
  trash_item("report.pdf", "report");
  // Others get search rights on the test folder so the test user can reach the Trash through it.
  fs::permissions(root.path(), fs::perms::owner_all | fs::perms::others_exec);
  for (const fs::path& path : {at("data"), trash(), trash("files"), trash("files/report.pdf"),
                               trash("info"), trash("info/report.pdf.trashinfo")}) {
    ASSERT_EQ(::chown(path.c_str(), user, user), 0) << path;
  }
  // Read without execute: the user can list the names in files but cannot enter it or look at what
  // it holds.
  fs::permissions(trash("files"), fs::perms::owner_read);
  {
    const test::ScopedEffectiveUser as_user(user);
    ASSERT_TRUE(as_user.changed());
    EXPECT_EQ(purge_recycle_bin(),
              std::unexpected<std::string>("Impossible de vider la corbeille (code 0x80070005)."));
  }
  // Rights are given back so the checks below can list files and show that nothing was removed.
  fs::permissions(trash("files"), fs::perms::owner_all);
  EXPECT_EQ(entries_below(trash("files")), std::set<std::string>{"report.pdf"});
  EXPECT_EQ(entries_below(trash("info")), std::set<std::string>{"report.pdf.trashinfo"});
}

}  // namespace
}  // namespace talvo
