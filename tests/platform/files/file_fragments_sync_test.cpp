// FIEMAP on a loop ext4 disk in the case's own mount namespace (the
// program's WRAPPER), where data written and not yet flushed has no place on
// the disk until it is: the pieces read beside filefrag's count, which syncs
// first, and the pieces of a file whose holes were punched, which filefrag
// counts as one.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <regex>

#include "kit/case_name.h"
#include "kit/loop_disk.h"
#include "kit/temp_folder.h"
#include "platform/files/file_fragments.h"

namespace talvo::platform {
namespace {

struct SyncCase {
  std::string name;
  bool synced;   // flushed by the test before the layout is read
  bool punched;  // holes punched in the file once it has its place
  std::uint64_t pieces;
};

void PrintTo(const SyncCase& c, std::ostream* out) {
  *out << c.name;
}

// "file: 1 extent found"
std::optional<std::uint64_t> filefrag_count(const std::string& path) {
  const auto output = test::run_shell("filefrag -s " + test::shell_quoted(path));
  if (!output) return std::nullopt;
  std::smatch found;
  static const std::regex count(": ([0-9]+) extents? found");
  if (!std::regex_search(*output, found, count)) return std::nullopt;
  return std::stoull(found[1]);
}

class PiecesAgreeWithFilefrag : public testing::TestWithParam<SyncCase> {};

TEST_P(PiecesAgreeWithFilefrag, WhetherOrNotTheFileWasFlushed) {
  const test::TempFolder folder;
  auto disk = test::LoopDisk::create((folder / "disk").native(), {.removable = false});
  if (!disk) {
    if (disk.error().starts_with("losetup")) GTEST_SKIP() << disk.error();
    FAIL() << disk.error();
  }
  const std::string path = (*disk)->mount_point() + "/file";
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  const std::string block((GetParam().punched ? 256 : 64) * 1024, 'x');
  ASSERT_EQ(::write(fd, block.data(), block.size()), static_cast<ssize_t>(block.size()));
  if (GetParam().synced) {
    ASSERT_EQ(::fsync(fd), 0);
  }
  if (GetParam().punched) {
    // The extents left continue one another across the holes on the disk.
    for (const off_t hole : {64 * 1024, 160 * 1024}) {
      ASSERT_EQ(::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, hole, 32 * 1024), 0);
    }
    ASSERT_EQ(::fsync(fd), 0);
  }
  const std::expected<std::uint64_t, int> pieces = file_pieces(fd);
  ::close(fd);
  EXPECT_EQ(pieces, GetParam().pieces);
  EXPECT_EQ(filefrag_count(path), GetParam().pieces);
}

INSTANTIATE_TEST_SUITE_P(Disagreements, PiecesAgreeWithFilefrag,
                         testing::Values(SyncCase{"NotYetWritten", false, false, 1},
                                         SyncCase{"Flushed", true, false, 1},
                                         SyncCase{"PunchedHoles", true, true, 1}),
                         test::CaseName());

}  // namespace
}  // namespace talvo::platform
