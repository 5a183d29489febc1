/*
 * Checks read_file_head, which reads at most a cap of bytes from the start of a regular file into
 * a ReadBuffer that is reused from call to call. It covers many sizes and caps, the kinds of entry
 * that must be refused, and kernel files that report a size of zero. It also covers
 * read_file_head_kept on a descriptor from open_walked_file, which refuses a name swapped for a
 * link after the walk listed it.
 */
#include "platform/files/file_head.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "kit/case_name.h"
#include "kit/temp_folder.h"

namespace talvo::platform {
namespace {

using test::TempFolder;

// Copies the buffer's bytes into a string so they can be compared with content.
std::string text_of(const ReadBuffer& buffer) {
  const auto bytes = buffer.bytes();
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Repeats a to z, so a byte taken from the wrong offset shows. For example, pattern(28) is
// "abcdefghijklmnopqrstuvwxyzab".
std::string pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 26);
  return bytes;
}

struct HeadCase {
  std::string name;
  std::size_t size;
  // The most bytes to read. The expectation clamps it with substr.
  std::uint64_t cap;
};

void PrintTo(const HeadCase& c, std::ostream* os) {
  *os << c.name;
}

class ReadFileHead : public testing::TestWithParam<HeadCase> {};

TEST_P(ReadFileHead, ReadsUpToTheCap) {
  TempFolder folder;
  const std::string content = pattern(GetParam().size);
  const auto file = folder.write("f", content);
  ReadBuffer buffer;
  ASSERT_TRUE(read_file_head(file, GetParam().cap, buffer));
  // substr clamps to what there is. For Small, substr(0, 100) of 10 bytes is all 10; for ZeroCap
  // it is empty.
  EXPECT_EQ(text_of(buffer), content.substr(0, GetParam().cap));
}

// LargerThanTheFirstBlock has a 300000-byte file under a 1 MiB cap, so the whole file must come
// back through more than one fill of the buffer.
INSTANTIATE_TEST_SUITE_P(Sizes, ReadFileHead,
                         testing::Values(HeadCase{"Empty", 0, 100}, HeadCase{"Small", 10, 100},
                                         HeadCase{"ExactlyTheCap", 100, 100},
                                         HeadCase{"LargerThanTheCap", 1000, 100},
                                         HeadCase{"ZeroCap", 10, 0},
                                         HeadCase{"LargerThanTheFirstBlock", 300'000, 1 << 20}),
                         test::CaseName());

TEST(ReadFileHeadReuse, OneBufferServesFilesOfAnySizeInTurn) {
  TempFolder folder;
  ReadBuffer buffer;
  // The sizes go small, large, small, zero and mid-size. The same buffer must show only the
  // current file each time, including after a larger one.
  for (const std::size_t size : {5u, 200'000u, 7u, 0u, 70'000u}) {
    const std::string content = pattern(size);
    ASSERT_TRUE(read_file_head(folder.write("f", content), 1 << 20, buffer));
    EXPECT_EQ(text_of(buffer), content);
  }
}

TEST(ReadFileHeadKinds, OnlyRegularFilesAreRead) {
  TempFolder folder;
  ReadBuffer buffer;
  EXPECT_FALSE(read_file_head(folder / "missing", 100, buffer));
  EXPECT_FALSE(read_file_head(folder.path(), 100, buffer));
  const auto fifo = folder / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(read_file_head(fifo, 100, buffer));  // and does not wait for a writer
  // /dev/null is a character device, and it is refused like the FIFO.
  EXPECT_FALSE(read_file_head("/dev/null", 100, buffer));
}

TEST(ReadFileHeadKinds, KernelFilesOfSizeZeroAreReadToTheirEnd) {
  ReadBuffer buffer;
  // Files under /proc report a size of 0, so the read must go on until end of file instead of
  // stopping at the stated size.
  ASSERT_TRUE(read_file_head("/proc/self/status", 1 << 20, buffer));
  EXPECT_NE(text_of(buffer).find("Name:"), std::string::npos);
}

TEST(ReadFileHeadWalked, ReadsByTheWalksFolderAndRefusesALinkInTheFilesPlace) {
  TempFolder folder;
  folder.write("tree/a", "content");
  FolderWalk walk((folder / "tree").native(), {});
  const WalkEntry* file = walk.next();
  ASSERT_NE(file, nullptr);
  ReadBuffer buffer;
  // The file is opened again through the walk's entry and read with the same 100-byte cap.
  ASSERT_TRUE(read_file_head_kept(open_walked_file(*file), 100, buffer));
  EXPECT_EQ(text_of(buffer), "content");

  // Swapped for a link after it was listed.
  std::filesystem::remove(folder / "tree/a");
  // The name now leads, through a link, to a file holding "secret", which must not be read.
  std::filesystem::create_symlink(folder.write("outside", "secret"), folder / "tree/a");
  EXPECT_FALSE(read_file_head_kept(open_walked_file(*file), 100, buffer));
}

}  // namespace
}  // namespace talvo::platform
