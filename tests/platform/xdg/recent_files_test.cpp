// The recent-files list and the thumbnail cache, on fixture folders.
#include "platform/xdg/recent_files.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "kit/case_name.h"
#include "kit/environment.h"
#include "kit/glib_reading.h"
#include "kit/temp_folder.h"

namespace talvo::platform {
namespace {

namespace fs = std::filesystem;

// The list's head and one entry as GTK writes them: GLib writes back only
// the entries that name an application, so every fixture entry has one.
constexpr std::string_view kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<xbel version=\"1.0\"\n"
    "      xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\"\n"
    "      xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\"\n"
    ">\n";

// Builds one bookmark element from an opening tag the caller supplies, so a case can vary what
// follows the element name. One timestamp fills added, modified, visited and the application's
// modified attribute, and the entry carries a single application record with count 1.
std::string gtk_entry(std::string_view opening, std::string_view added) {
  return fmt::format(
      "{} added=\"{}\" modified=\"{}\" visited=\"{}\">\n"
      "    <info>\n"
      "      <metadata owner=\"http://freedesktop.org\">\n"
      "        <mime:mime-type type=\"application/vnd.oasis.opendocument.spreadsheet\"/>\n"
      "        <bookmark:applications>\n"
      "          <bookmark:application name=\"LibreOffice\" exec=\"&apos;soffice %u&apos;\" "
      "modified=\"{}\" count=\"1\"/>\n"
      "        </bookmark:applications>\n"
      "      </metadata>\n"
      "    </info>\n"
      "  </bookmark>\n",
      opening, added, added, added, added);
}

// A complete list of two entries with percent-encoded paths and distinct timestamps, so clearing
// it must report exactly 2.
const std::string kTwoEntries =
    std::string(kHead) +
    gtk_entry("  <bookmark href=\"file:///home/l%C3%A9a/Documents/budget.ods\"",
              "2024-03-01T10:00:00.000000Z") +
    gtk_entry("  <bookmark href=\"file:///home/l%C3%A9a/photo.jpg\"",
              "2024-03-02T10:00:00.000000Z") +
    "</xbel>\n";

// Returns only the permission bits of the path itself: lstat does not follow a link, and the 0777
// mask drops the file-type bits, so a regular file of mode 0100600 gives 0600. A failed lstat
// gives 0, which no file these tests check for has.
unsigned mode_of(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
}

// Clearing two entries reports 2, leaves a file that GLib counts as holding none, keeps a
// well-formed xbel root element, and gives the file owner-only read and write.
TEST(RecentFiles, AreEmptiedToAValidEmptyList) {
  const test::TempFolder root;
  const fs::path list = root.write("recently-used.xbel", kTwoEntries);
  EXPECT_EQ(clear_recent_files(list), 2u);
  EXPECT_EQ(test::glib_bookmark_count(list), 0);
  EXPECT_NE(test::read_file(list).find("<xbel version=\"1.0\""), std::string::npos);
  EXPECT_EQ(mode_of(list), 0600u);
  // Nothing is left to clear, and the empty list is not written again.
  const auto written = fs::last_write_time(list);
  EXPECT_EQ(clear_recent_files(list), 0u);
  EXPECT_EQ(fs::last_write_time(list), written);
}

// A list that does not exist counts as zero cleared, and the call does not create it.
TEST(RecentFiles, AMissingListHoldsNothing) {
  const test::TempFolder root;
  EXPECT_EQ(clear_recent_files(root / "recently-used.xbel"), 0u);
  EXPECT_FALSE(fs::exists(root / "recently-used.xbel"));
}

// The list's name is a symbolic link to another file. Clearing still counts the target's two
// entries, puts a regular file at the list's name, and leaves the target byte for byte as it was.
TEST(RecentFiles, ALinkInTheListsPlaceIsReplacedNotFollowed) {
  const test::TempFolder root;
  const fs::path target = root.write("elsewhere.xbel", kTwoEntries);
  fs::create_symlink(target, root / "recently-used.xbel");
  EXPECT_EQ(clear_recent_files(root / "recently-used.xbel"), 2u);
  EXPECT_FALSE(fs::is_symlink(root / "recently-used.xbel"));
  EXPECT_EQ(test::read_file(target), kTwoEntries);
}

// A zero-byte file counts as an empty list rather than an unreadable one, and stays zero bytes
// long: no head is written into it.
TEST(RecentFiles, AnEmptyFileHoldsNothing) {
  const test::TempFolder root;
  const fs::path list = root.write("recently-used.xbel", "");
  EXPECT_EQ(clear_recent_files(list), 0u);
  EXPECT_EQ(test::read_file(list), "");
}

// A truncated document that GLib cannot parse makes the call fail. The error begins with the path
// and a fixed message, and the file keeps its text.
TEST(RecentFiles, AListGlibCannotReadIsAFailureAndStaysAsItIs) {
  const test::TempFolder root;
  const fs::path list = root.write("recently-used.xbel", "<xbel version=\"1.0\"><bookmark");
  const auto cleared = clear_recent_files(list);
  // ASSERT rather than EXPECT, so error() below is reached only when the call has failed.
  ASSERT_FALSE(cleared);
  EXPECT_TRUE(cleared.error().starts_with(list.string() + " : liste illisible : "))
      << cleared.error();
  EXPECT_EQ(test::read_file(list), "<xbel version=\"1.0\"><bookmark");
}

// Each list our count once read otherwise than GLib, with its fixture: the
// program's count beside GLib's for the same file, and the list emptied.
struct CountCase {
  // The case's name, printed by PrintTo and used by test::CaseName.
  std::string name;
  std::string bookmarks;  // between the list's head and its end
  // GLib's count for the built file. The test asserts it first, so a fixture GLib reads otherwise
  // stops the case before the program's own count is checked.
  int entries;
  // Spaces inserted after the head. The long case uses them to push the entries far into the file.
  std::size_t blanks = 0;  // before the bookmarks
};

// Lets gtest print a case by its name alone, so a failure in the 71 MB case does not print the
// fixture's text.
void PrintTo(const CountCase& c, std::ostream* out) {
  *out << c.name;
}

class RecentCountAgreesWithGlib : public testing::TestWithParam<CountCase> {};

// One timestamp shared by every parametrised entry; the counts do not depend on it.
constexpr std::string_view kAdded = "2024-03-01T10:00:00.000000Z";

// Writes the head, the blanks, the case's bookmarks and the closing tag. The clear must then
// return GLib's count, and GLib must count none afterwards.
TEST_P(RecentCountAgreesWithGlib, AndTheListIsEmptied) {
  const test::TempFolder root;
  const fs::path list =
      root.write("recently-used.xbel", std::string(kHead) + std::string(GetParam().blanks, ' ') +
                                           GetParam().bookmarks + "</xbel>\n");
  ASSERT_EQ(test::glib_bookmark_count(list), GetParam().entries);
  // The cast gives both sides of EXPECT_EQ the same unsigned 64-bit type as the count the clear
  // returns.
  EXPECT_EQ(clear_recent_files(list), static_cast<std::uint64_t>(GetParam().entries));
  EXPECT_EQ(test::glib_bookmark_count(list), 0);
}

// A newline or a tab after the element name still opens a bookmark, and an entry inside an XML
// comment counts as zero. The last case puts 71,000,000 blanks first: that is past 64 MiB
// (67,108,864 bytes) but under the 128 MiB bound of the next test, so the list must still be read
// whole.
INSTANTIATE_TEST_SUITE_P(
    Disagreements, RecentCountAgreesWithGlib,
    testing::Values(
        CountCase{"Blank", gtk_entry("<bookmark href=\"file:///a\"", kAdded), 1},
        CountCase{"NewlineAfterTheName", gtk_entry("<bookmark\n href=\"file:///a\"", kAdded), 1},
        CountCase{"TabAfterTheName",
                  gtk_entry("<bookmark\thref=\"file:///a\"", kAdded) +
                      gtk_entry("<bookmark\thref=\"file:///b\"", kAdded),
                  2},
        CountCase{"CommentedOut",
                  "<!-- " + gtk_entry("<bookmark href=\"file:///a\"", kAdded) + " -->\n", 0},
        // GLib reads a list of any length whole: 71 MB of blanks before the entries.
        CountCase{"LongerThan64MiB",
                  gtk_entry("<bookmark href=\"file:///a\"", kAdded) +
                      gtk_entry("<bookmark href=\"file:///b\"", kAdded),
                  2, 71'000'000}),
    test::CaseName());

// The memory bound: a list past 128 MiB (here a sparse one) is refused
// before it is read, and stays.
TEST(RecentFiles, AListPastTheMemoryBoundIsAFailureAndStays) {
  const test::TempFolder root;
  const fs::path list = root.write("recently-used.xbel", std::string(kHead));
  // Extends the head-only file to 128 MiB + 1 = 134,217,729 bytes. The call must fail on the size
  // alone, and the file keeps that size.
  fs::resize_file(list, (128u << 20) + 1);
  const auto cleared = clear_recent_files(list);
  ASSERT_FALSE(cleared);
  // Only the path prefix is checked here, not the rest of the message.
  EXPECT_TRUE(cleared.error().starts_with(list.string() + " : ")) << cleared.error();
  EXPECT_EQ(fs::file_size(list), (128u << 20) + 1);
}

// A directory at the list's name fails the call. The whole error is the path, " : ", then the
// system's own message text with its error number.
TEST(RecentFiles, AListThatCannotBeReadIsAFailure) {
  const test::TempFolder root;
  fs::create_directories(root / "recently-used.xbel");
  EXPECT_EQ(
      clear_recent_files(root / "recently-used.xbel"),
      std::unexpected((root / "recently-used.xbel").string() + " : Est un dossier (os error 21)"));
}

// Five removals: the three PNG files, the file link in normal and the directory link. Links count
// as removed entries and are not followed, so outside/keep.png keeps its text, and every folder
// stays, including the nested one left empty.
TEST(ThumbnailCache, LosesItsFilesAndKeepsItsFolders) {
  const test::TempFolder root;
  root.write("thumbnails/normal/0a1b.png", "png");
  root.write("thumbnails/large/0a1b.png", "png");
  root.write("thumbnails/fail/gnome-thumbnail-factory/9f.png", "png");
  const fs::path outside = root.write("outside/keep.png", "à garder");
  fs::create_symlink(outside, root / "thumbnails/normal/link.png");
  fs::create_directory_symlink(root / "outside", root / "thumbnails/folder-link");

  const CacheCleanup cleanup = clear_thumbnail_cache(root / "thumbnails");
  EXPECT_EQ(cleanup.removed, 5u);
  EXPECT_EQ(cleanup.failure, std::nullopt);
  // normal held a file and a link; empty afterwards, with the folder still there, shows both were
  // removed without the folder.
  EXPECT_TRUE(fs::is_empty(root / "thumbnails/normal"));
  EXPECT_TRUE(fs::is_directory(root / "thumbnails/fail/gnome-thumbnail-factory"));
  EXPECT_EQ(test::read_file(outside), "à garder");
}

// When the cache path is itself a directory link, nothing is removed, the failure carries the path
// and the system's message, and the link's target keeps its file.
TEST(ThumbnailCache, ACacheThatIsALinkIsRefused) {
  const test::TempFolder root;
  const fs::path outside = root.write("outside/keep.png", "à garder");
  fs::create_directory_symlink(root / "outside", root / "thumbnails");
  const CacheCleanup cleanup = clear_thumbnail_cache(root / "thumbnails");
  EXPECT_EQ(cleanup.removed, 0u);
  EXPECT_EQ(cleanup.failure, (root / "thumbnails").string() +
                                 " : Trop de niveaux de liens symboliques (os error 40)");
  EXPECT_TRUE(fs::exists(outside));
}

// A missing cache is zero removals and no failure.
TEST(ThumbnailCache, AMissingCacheHoldsNothing) {
  const test::TempFolder root;
  const CacheCleanup cleanup = clear_thumbnail_cache(root / "thumbnails");
  EXPECT_EQ(cleanup.removed, 0u);
  EXPECT_EQ(cleanup.failure, std::nullopt);
}

// The list goes under XDG_DATA_HOME and the cache under XDG_CACHE_HOME. Once XDG_CACHE_HOME is
// relative, it is ignored and HOME/.cache is used, since the XDG base-directory spec treats a
// relative path in these variables as invalid.
TEST(HistoryLocations, FollowTheXdgFolders) {
  const test::ScopedEnvironment data("XDG_DATA_HOME", "/home/léa/.local/share");
  const test::ScopedEnvironment cache("XDG_CACHE_HOME", "/home/léa/.cache");
  EXPECT_EQ(recent_files_list(), fs::path("/home/léa/.local/share/recently-used.xbel"));
  EXPECT_EQ(thumbnail_cache(), fs::path("/home/léa/.cache/thumbnails"));
  const test::ScopedEnvironment relative("XDG_CACHE_HOME", "cache");
  const test::ScopedEnvironment home("HOME", "/home/léa");
  EXPECT_EQ(thumbnail_cache(), fs::path("/home/léa/.cache/thumbnails"));
}

}  // namespace
}  // namespace talvo::platform
