// The recent-files list and the thumbnail cache, on fixture folders.
#include "platform/xdg/recent_files.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "kit/case_name.h"
#include "kit/environment.h"
#include "kit/glib_reading.h"
#include "kit/temp_folder.h"

namespace talvo::platform {
namespace {

namespace fs = std::filesystem;

// Two entries as GTK writes them.
constexpr std::string_view kTwoEntries =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<xbel version=\"1.0\"\n"
    "      xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\"\n"
    "      xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\"\n"
    ">\n"
    "  <bookmark href=\"file:///home/l%C3%A9a/Documents/budget.ods\" "
    "added=\"2024-03-01T10:00:00Z\" "
    "modified=\"2024-03-01T10:00:00Z\" visited=\"2024-03-01T10:00:00Z\">\n"
    "    <info><metadata owner=\"http://freedesktop.org\"><mime:mime-type "
    "type=\"application/vnd.oasis.opendocument.spreadsheet\"/></metadata></info>\n"
    "  </bookmark>\n"
    "  <bookmark href=\"file:///home/l%C3%A9a/photo.jpg\" added=\"2024-03-02T10:00:00Z\" "
    "modified=\"2024-03-02T10:00:00Z\" visited=\"2024-03-02T10:00:00Z\"/>\n"
    "</xbel>\n";

unsigned mode_of(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
}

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

TEST(RecentFiles, AMissingListHoldsNothing) {
  const test::TempFolder root;
  EXPECT_EQ(clear_recent_files(root / "recently-used.xbel"), 0u);
  EXPECT_FALSE(fs::exists(root / "recently-used.xbel"));
}

TEST(RecentFiles, ALinkInTheListsPlaceIsReplacedNotFollowed) {
  const test::TempFolder root;
  const fs::path target = root.write("elsewhere.xbel", kTwoEntries);
  fs::create_symlink(target, root / "recently-used.xbel");
  EXPECT_EQ(clear_recent_files(root / "recently-used.xbel"), 2u);
  EXPECT_FALSE(fs::is_symlink(root / "recently-used.xbel"));
  EXPECT_EQ(test::read_file(target), kTwoEntries);
}

TEST(RecentFiles, AnEmptyFileHoldsNothing) {
  const test::TempFolder root;
  const fs::path list = root.write("recently-used.xbel", "");
  EXPECT_EQ(clear_recent_files(list), 0u);
  EXPECT_EQ(test::read_file(list), "");
}

TEST(RecentFiles, AListGlibCannotReadIsAFailureAndStaysAsItIs) {
  const test::TempFolder root;
  const fs::path list = root.write("recently-used.xbel", "<xbel version=\"1.0\"><bookmark");
  const auto cleared = clear_recent_files(list);
  ASSERT_FALSE(cleared);
  EXPECT_TRUE(cleared.error().starts_with(list.string() + " : liste illisible : "))
      << cleared.error();
  EXPECT_EQ(test::read_file(list), "<xbel version=\"1.0\"><bookmark");
}

// Each list our count once read otherwise than GLib, with its fixture: the
// program's count beside GLib's for the same file, and the list emptied.
struct CountCase {
  std::string name;
  std::string bookmarks;  // between the list's head and its end
  int entries;
};

void PrintTo(const CountCase& c, std::ostream* out) {
  *out << c.name;
}

class RecentCountAgreesWithGlib : public testing::TestWithParam<CountCase> {};

TEST_P(RecentCountAgreesWithGlib, AndTheListIsEmptied) {
  const test::TempFolder root;
  const fs::path list = root.write(
      "recently-used.xbel", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xbel version=\"1.0\">\n" +
                                GetParam().bookmarks + "</xbel>\n");
  ASSERT_EQ(test::glib_bookmark_count(list), GetParam().entries);
  EXPECT_EQ(clear_recent_files(list), static_cast<std::uint64_t>(GetParam().entries));
  EXPECT_EQ(test::glib_bookmark_count(list), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Disagreements, RecentCountAgreesWithGlib,
    testing::Values(CountCase{"Blank", "<bookmark href=\"file:///a\"/>\n", 1},
                    CountCase{"NewlineAfterTheName", "<bookmark\n href=\"file:///a\"/>\n", 1},
                    CountCase{"TabAfterTheName",
                              "<bookmark\thref=\"file:///a\"/>\n<bookmark\thref=\"file:///b\"/>\n",
                              2},
                    CountCase{"CommentedOut", "<!-- <bookmark href=\"file:///a\"/> -->\n", 0}),
    test::CaseName());

TEST(RecentFiles, AListThatCannotBeReadIsAFailure) {
  const test::TempFolder root;
  fs::create_directories(root / "recently-used.xbel");
  EXPECT_EQ(
      clear_recent_files(root / "recently-used.xbel"),
      std::unexpected((root / "recently-used.xbel").string() + " : Est un dossier (os error 21)"));
}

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
  EXPECT_TRUE(fs::is_empty(root / "thumbnails/normal"));
  EXPECT_TRUE(fs::is_directory(root / "thumbnails/fail/gnome-thumbnail-factory"));
  EXPECT_EQ(test::read_file(outside), "à garder");
}

TEST(ThumbnailCache, ACacheThatIsALinkIsRefused) {
  const test::TempFolder root;
  const fs::path outside = root.write("outside/keep.png", "à garder");
  fs::create_directory_symlink(root / "outside", root / "thumbnails");
  const CacheCleanup cleanup = clear_thumbnail_cache(root / "thumbnails");
  EXPECT_EQ(cleanup.removed, 0u);
  EXPECT_EQ(cleanup.failure, (root / "thumbnails").string() + " : Trop de niveaux de liens symboliques (os error 40)");
  EXPECT_TRUE(fs::exists(outside));
}

TEST(ThumbnailCache, AMissingCacheHoldsNothing) {
  const test::TempFolder root;
  const CacheCleanup cleanup = clear_thumbnail_cache(root / "thumbnails");
  EXPECT_EQ(cleanup.removed, 0u);
  EXPECT_EQ(cleanup.failure, std::nullopt);
}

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
