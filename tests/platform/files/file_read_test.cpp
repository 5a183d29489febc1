/*
 * Checks read_file, read_file_if_present, open_regular_file and read_open_file against a fixture
 * folder holding each kind of entry a name can lead to. A parameter table pairs an entry and its
 * ReadOptions with the expected content or errno. Failures are compared with a ReadFailure built
 * from that errno and os_error_text. Further tests pin the failure texts, a kernel file that
 * reports no size, the mapping of a missing file to nullopt, and the size and mode that
 * open_regular_file gives before any read.
 */
#include "platform/files/file_read.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "kit/case_name.h"
#include "kit/temp_folder.h"
#include "platform/base/os_error.h"

namespace talvo::platform {
namespace {

namespace fs = std::filesystem;

// Equal to the length of "ten", so a cap of 10 reads it whole and a cap of 9 refuses it.
constexpr std::size_t kCap = 10;

// Every kind of thing a name may stand for, in a fixture folder.
class ReadFixture {
 public:
  ReadFixture() {
    folder_.write("binary", std::string("x\0y", 3));
    folder_.write("ten", "0123456789");
    folder_.write("empty", "");
    fs::create_directories(folder_ / "folder");
    EXPECT_EQ(::mkfifo((folder_ / "fifo").c_str(), 0644), 0);  // no writer: a read would block
    fs::create_symlink(folder_ / "ten", folder_ / "link");
    // Lets a followed link reach a device, which must still be refused.
    fs::create_symlink("/dev/zero", folder_ / "zero-link");
    // The link's target is never created, so the link dangles.
    fs::create_symlink(folder_ / "missing", folder_ / "dangling");
    // A gigabyte that takes no room: refused before a byte is read.
    const fs::path sparse = folder_.write("sparse", "");
    // The size becomes 2^30 bytes with no data written. The refusal must come from the size, not
    // from a read.
    fs::resize_file(sparse, std::uintmax_t{1} << 30);
  }

  // Absolute names such as /dev/zero pass through unchanged; any other name is joined to the
  // fixture folder.
  fs::path operator/(std::string_view name) const {
    return name.starts_with('/') ? fs::path(name) : folder_ / name;
  }

 private:
  test::TempFolder folder_;
};

struct ReadCase {
  std::string name;
  std::string_view entry;  // in the fixture folder, or an absolute path
  ReadOptions options;
  std::expected<std::string, int> read;  // the content, or the error number
};

void PrintTo(const ReadCase& c, std::ostream* out) {
  *out << c.name;
}

class ReadTable : public testing::TestWithParam<ReadCase> {
 protected:
  ReadFixture fixture;
};

TEST_P(ReadTable, ReadsRegularFilesUpToTheCapOnly) {
  const ReadCase& c = GetParam();
  // Gives the content, or a ReadFailure holding the errno and its text.
  const std::expected<std::string, ReadFailure> read = read_file(fixture / c.entry, c.options);
  if (c.read) {
    ASSERT_TRUE(read) << read.error().text;
    EXPECT_EQ(*read, *c.read);
  } else {
    ASSERT_FALSE(read) << *read;
    // A failure must match both the errno and os_error_text of it.
    EXPECT_EQ(read.error(), (ReadFailure{c.read.error(), os_error_text(c.read.error())}));
  }
}

// With kFollow, links are followed. kNoFollow refuses a link at the name itself.
const ReadOptions kFollow{.cap = kCap};
const ReadOptions kNoFollow{.cap = kCap, .follow_links = false};

// A FIFO or a device gives EINVAL without blocking. "ten" under a cap of 9 gives EFBIG. The sparse
// file's 2^30 bytes over a 2^20 cap give EFBIG. A refused link gives ELOOP even when it dangles,
// while a followed dangling link gives ENOENT.
INSTANTIATE_TEST_SUITE_P(
    Options, ReadTable,
    testing::Values(
        ReadCase{"BinaryBytes", "binary", kFollow, std::string("x\0y", 3)},
        ReadCase{"AsLargeAsTheCap", "ten", kFollow, "0123456789"},
        ReadCase{"OneByteOverTheCap", "ten", {.cap = kCap - 1}, std::unexpected(EFBIG)},
        ReadCase{"Empty", "empty", kFollow, ""},
        ReadCase{"Missing", "missing", kFollow, std::unexpected(ENOENT)},
        ReadCase{"Folder", "folder", kFollow, std::unexpected(EISDIR)},
        ReadCase{"FifoWithoutWaiting", "fifo", kFollow, std::unexpected(EINVAL)},
        ReadCase{"Device", "/dev/zero", kFollow, std::unexpected(EINVAL)},
        ReadCase{"SparseGigabyte", "sparse", {.cap = 1u << 20}, std::unexpected(EFBIG)},
        ReadCase{"LinkFollowed", "link", kFollow, "0123456789"},
        ReadCase{"LinkToADeviceFollowed", "zero-link", kFollow, std::unexpected(EINVAL)},
        ReadCase{"DanglingLinkFollowed", "dangling", kFollow, std::unexpected(ENOENT)},
        ReadCase{"LinkRefused", "link", kNoFollow, std::unexpected(ELOOP)},
        ReadCase{"DanglingLinkRefused", "dangling", kNoFollow, std::unexpected(ELOOP)},
        ReadCase{"PlainWithoutFollowing", "ten", kNoFollow, "0123456789"},
        ReadCase{"FolderWithoutFollowing", "folder", kNoFollow, std::unexpected(EISDIR)},
        // Kernel files tell no size: the cap holds while they are read.
        ReadCase{"KernelFileOverTheCap", "/proc/self/status", kFollow, std::unexpected(EFBIG)}),
    test::CaseName());

// The expected texts are fixed strings, so these checks pin what os_error_text yields for ENOENT,
// EISDIR, EFBIG and EINVAL. missing() and too_large() must hold for ENOENT and EFBIG.
TEST(ReadFile, TheSystemsTextsNameTheFailure) {
  const ReadFixture fixture;
  EXPECT_EQ(read_file(fixture / "missing", kFollow).error().text,
            "Fichier ou dossier introuvable (os error 2)");
  EXPECT_EQ(read_file(fixture / "folder", kFollow).error().text, "Est un dossier (os error 21)");
  EXPECT_EQ(read_file(fixture / "ten", {.cap = 9}).error().text,
            "Fichier trop volumineux (os error 27)");
  EXPECT_EQ(read_file("/dev/zero", kFollow).error().text, "Argument invalide (os error 22)");
  EXPECT_TRUE(read_file(fixture / "missing", kFollow).error().missing());
  EXPECT_TRUE(read_file(fixture / "ten", {.cap = 9}).error().too_large());
}

TEST(ReadFile, ReadsAKernelFileThatTellsNoSize) {
  // 64 KiB is enough for the status file, while kCap's 10 bytes are not, as the table's
  // KernelFileOverTheCap shows.
  const auto status = read_file("/proc/self/status", {.cap = 64 * 1024});
  ASSERT_TRUE(status) << status.error().text;
  EXPECT_TRUE(status->starts_with("Name:\t")) << *status;
}

TEST(ReadFileIfPresent, MissingIsNoneAndEveryOtherFailureStays) {
  const ReadFixture fixture;
  // value() throws if the result is an error, so the first two lines also require success. Only a
  // missing name becomes nullopt; a link and a folder stay errors.
  EXPECT_EQ(read_file_if_present(fixture / "missing", kNoFollow).value(), std::nullopt);
  EXPECT_EQ(read_file_if_present(fixture / "ten", kNoFollow).value(), "0123456789");
  EXPECT_EQ(read_file_if_present(fixture / "link", kNoFollow).error().error_code, ELOOP);
  EXPECT_EQ(read_file_if_present(fixture / "folder", kNoFollow).error().error_code, EISDIR);
}

TEST(OpenRegularFile, TellsSizeAndModeBeforeAnythingIsRead) {
  const ReadFixture fixture;
  // The mode is set to 0640 before the open, so mode must report exactly that.
  ASSERT_EQ(::chmod((fixture / "ten").c_str(), 0640), 0);
  const std::expected<OpenFile, ReadFailure> file = open_regular_file(fixture / "ten", kFollow);
  ASSERT_TRUE(file) << file.error().text;
  EXPECT_EQ(file->size, 10u);
  EXPECT_EQ(file->mode, 0640u);
  // The file is 10 bytes, so reading it under a cap of 4 fails with EFBIG.
  EXPECT_EQ(read_open_file(*file, 4).error().error_code, EFBIG);
}

}  // namespace
}  // namespace talvo::platform
