// FIEMAP on real files of the disk the temporary folder lies on.
#include "platform/files/file_fragments.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "kit/temp_folder.h"

namespace talvo::platform {
namespace {

namespace fs = std::filesystem;

// One piece is 4096 bytes. kFar is 64 << 20 = 67108864, an offset far enough that a block written
// there does not follow the block at 0.
constexpr std::size_t kBlock = 4096;
constexpr off_t kFar = 64 << 20;

// Writes the pieces at their offsets, each flushed before the next, so that
// each has its place on the disk in that order. Written last to first, two
// pieces can never lie one after the other on the disk in the file's order.
void write_at(const fs::path& path, const std::vector<off_t>& offsets) {
  // Creates the parents so that FragmentTree can write under tree/sub.
  fs::create_directories(path.parent_path());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  const std::string block(kBlock, 'x');
  for (const off_t offset : offsets) {
    ASSERT_EQ(::pwrite(fd, block.data(), block.size(), offset), static_cast<ssize_t>(kBlock));
    // The flush after each pwrite fixes that piece's place before the next one is written.
    ASSERT_EQ(::fsync(fd), 0);
  }
  ::close(fd);
}

// Gives file_pieces' count for the path, or the errno of a failed open. The descriptor is closed
// once file_pieces returns.
std::expected<std::uint64_t, int> pieces_of(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno);
  const auto pieces = file_pieces(fd);
  ::close(fd);
  return pieces;
}

TEST(FilePieces, CountPiecesThatDoNotFollowEachOtherOnTheDisk) {
  const test::TempFolder root;
  write_at(root / "one-block", {0});
  // The block at 67108864 is written and flushed before the block at 0, so the file's two blocks
  // count as 2 pieces.
  write_at(root / "two-places", {kFar, 0});
  root.write("empty", "");
  EXPECT_EQ(pieces_of(root / "one-block"), 1u);
  EXPECT_EQ(pieces_of(root / "two-places"), 2u);
  // An empty file has no pieces. The count is 0, not a failure.
  EXPECT_EQ(pieces_of(root / "empty"), 0u);
}

class FragmentTree : public testing::Test {
 protected:
  FragmentTree() {
    write_at(root / "tree/one-block", {0});
    write_at(root / "tree/sub/two-places", {kFar, 0});
    root.write("tree/sub/empty", "");
    // The link leads outside the tree to a two-piece file. If it were followed, files,
    // fragmented_files and bytes would all grow.
    fs::create_symlink(root / "outside", root / "tree/link");
    write_at(root / "outside", {kFar, 0});
    ::mkfifo((root / "tree/pipe").c_str(), 0600);
  }

  test::TempFolder root;
};

TEST_F(FragmentTree, MeasuresEveryRegularFileAndNoLink) {
  const auto found = measure_fragmentation((root / "tree").string(), {});
  ASSERT_TRUE(found) << found.error();
  // Three regular files are measured: one-block, two-places and empty. The bytes are 4096 +
  // (67108864 + 4096) + 0, since two-places ends with its far block. Only two-places is
  // fragmented, so fragmented_bytes is its size alone.
  EXPECT_EQ(*found, (platform::Fragmentation{.files = 3,
                                             .fragmented_files = 1,
                                             .bytes = kBlock + kFar + kBlock,
                                             .fragmented_bytes = kFar + kBlock,
                                             .unreadable = 0,
                                             .bounded = false}));
}

TEST_F(FragmentTree, StopsAtItsFileBound) {
  // A bound of 2 files stops the walk at 2 and marks the result as bounded.
  const auto found = measure_fragmentation((root / "tree").string(), {.max_files = 2});
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(found->files, 2u);
  EXPECT_TRUE(found->bounded);
}

TEST_F(FragmentTree, StopsAtItsTimeBound) {
  auto clock = std::chrono::steady_clock::time_point();
  // Each call to now returns a time 20 s after the last (20 s, 40 s, …), so two readings already
  // span more than the 30 s bound. The expected count of one file rests on that.
  const FragmentBounds bounds{.max_files = 100, .max_time = std::chrono::seconds(30), .now = [&] {
                                return clock += std::chrono::seconds(20);
                              }};
  const auto found = measure_fragmentation((root / "tree").string(), bounds);
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(found->files, 1u);
  EXPECT_TRUE(found->bounded);
}

// The failure text is the root path, then " : ", then the system's text for errno 2.
TEST_F(FragmentTree, AMissingRootIsAFailure) {
  EXPECT_EQ(
      measure_fragmentation((root / "none").string(), {}),
      std::unexpected((root / "none").string() + " : Fichier ou dossier introuvable (os error 2)"));
}

TEST(FragmentationOnMemory, AFileSystemWithoutLayoutSaysSo) {
  struct statfs info {};
  // Skips unless /dev/shm can be examined with statfs and reports the file-system type compared
  // here.
  if (::statfs("/dev/shm", &info) != 0 || info.f_type != 0x01021994) {
    GTEST_SKIP() << "no tmpfs at /dev/shm";
  }
  // The process id keeps this folder apart from one made by another run at the same time.
  const fs::path folder = fs::path("/dev/shm") / ("talvo-fiemap-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  write_at(folder / "a", {0});
  const auto found = measure_fragmentation(folder.string(), {});
  // The folder is removed before the assertions, so a failed one leaves nothing behind.
  fs::remove_all(folder);
  // The failure names FIEMAP and ends with the system's text for errno 95.
  ASSERT_FALSE(found);
  EXPECT_TRUE(
      found.error().ends_with("ne donne pas l'emplacement de ses fichiers (FIEMAP) : "
                              "Opération non prise en charge (os error 95)"))
      << found.error();
}

}  // namespace
}  // namespace talvo::platform
