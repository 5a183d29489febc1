// The one opener of a regular file in an open folder: only a regular file
// that is looked at before it is opened, never through a link, never a FIFO
// (which must not hold the call) or a device, and only the file asked for.

#include "platform/files/file_opener.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "kit/case_name.h"
#include "kit/temp_folder.h"
#include "platform/files/folder_opener.h"

namespace talvo::platform {
namespace {

namespace fs = std::filesystem;

// Holds one folder of each kind of entry, opened as handle. handle stays invalid if open_folder
// fails, which every test asserts first.
class OpenRegularFileFixture {
 public:
  // A regular file, a link to it, a FIFO, a character device, a folder and
  // a second file.
  OpenRegularFileFixture() {
    folder.write("plain.txt", "content");
    folder.write("other.txt", "other");
    fs::create_symlink(folder / "plain.txt", folder / "link.txt");
    fs::create_directory(folder / "folder");
    // Whether the FIFO and the device node were made is recorded. mknod of a character device may
    // be refused without privilege, and the Device case then skips.
    fifo_made = ::mkfifo((folder / "pipe").c_str(), 0600) == 0;
    device_made = ::mknod((folder / "null").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    if (auto opened = open_folder(kWorkingFolder, folder.path().native())) {
      handle = std::move(*opened);
    }
  }

  // The identity of the named entry in the fixture folder. It serves both as an expected identity
  // and as the value compared after opening.
  FileIdentity identity(const std::string& name) const { return *identity_of(folder / name); }

  test::TempFolder folder;
  Descriptor handle;
  bool fifo_made = false;
  bool device_made = false;
};

struct FileCase {
  std::string name;
  std::string entry;
  // The flags, from the fixture.
  std::function<RegularFileFlags(const OpenRegularFileFixture&)> flags;
  // The errno that open_regular_file_at must give, or 0 when the file must open.
  int error;  // 0: opened
};

void PrintTo(const FileCase& c, std::ostream* out) {
  *out << c.name;
}

RegularFileFlags reading(const OpenRegularFileFixture&) {
  return {};
}

RegularFileFlags writing(const OpenRegularFileFixture&) {
  return {.access = FileAccess::write};
}

RegularFileFlags expecting_plain(const OpenRegularFileFixture& fixture) {
  return {.expected = fixture.identity("plain.txt")};
}

RegularFileFlags expecting_other(const OpenRegularFileFixture& fixture) {
  return {.expected = fixture.identity("other.txt")};
}

// The device of plain.txt, which the open must match.
RegularFileFlags on_its_device(const OpenRegularFileFixture& fixture) {
  return {.device = fixture.identity("plain.txt").device};
}

// One more than plain.txt's device, which can never match, so opening plain.txt fails with EXDEV.
RegularFileFlags on_another_device(const OpenRegularFileFixture& fixture) {
  return {.device = fixture.identity("plain.txt").device + 1};
}

class OpenRegularFileAt : public testing::TestWithParam<FileCase> {
 protected:
  OpenRegularFileFixture fixture;
};

TEST_P(OpenRegularFileAt, OpensOnlyTheRegularFileAskedFor) {
  ASSERT_TRUE(fixture.handle.valid());
  ASSERT_TRUE(fixture.fifo_made);
  // Only the Device case depends on the node having been made. Every other case runs regardless.
  if (GetParam().entry == "null" && !fixture.device_made) GTEST_SKIP() << "no device node here";
  const RegularFileFlags flags = GetParam().flags(fixture);
  const auto opened = open_regular_file_at(fixture.handle.get(), GetParam().entry, flags);
  if (GetParam().error != 0) {
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), GetParam().error);
    return;
  }
  ASSERT_TRUE(opened) << opened.error();
  // The identity must match both the name's and the open descriptor's. The size must match the
  // file. The access mode must be read-only or write-only as asked, and close-on-exec must be set.
  EXPECT_EQ(opened->identity, fixture.identity(GetParam().entry));
  EXPECT_EQ(identity_of_handle(opened->file.get()), opened->identity);
  EXPECT_EQ(opened->size, fs::file_size(fixture.folder / GetParam().entry));
  // FileAccess::write maps to O_WRONLY and anything else to O_RDONLY. This is compared under
  // O_ACCMODE.
  const int wanted = flags.access == FileAccess::write ? O_WRONLY : O_RDONLY;
  EXPECT_EQ(::fcntl(opened->file.get(), F_GETFL) & O_ACCMODE, wanted);
  EXPECT_NE(::fcntl(opened->file.get(), F_GETFD) & FD_CLOEXEC, 0);
}

// Links give ELOOP for either access. A FIFO, a device and a folder all give EISDIR. Anything that
// is not a single plain name ('', '.', '..', a path) gives ENOENT. A wrong expected identity gives
// ESTALE and a wrong device gives EXDEV.
INSTANTIATE_TEST_SUITE_P(
    Table, OpenRegularFileAt,
    testing::Values(FileCase{"Regular", "plain.txt", reading, 0},
                    FileCase{"RegularForWriting", "plain.txt", writing, 0},
                    FileCase{"Link", "link.txt", reading, ELOOP},
                    FileCase{"LinkForWriting", "link.txt", writing, ELOOP},
                    FileCase{"Fifo", "pipe", reading, EISDIR},
                    FileCase{"FifoForWriting", "pipe", writing, EISDIR},
                    FileCase{"Device", "null", reading, EISDIR},
                    FileCase{"Folder", "folder", reading, EISDIR},
                    FileCase{"Missing", "missing.txt", reading, ENOENT},
                    FileCase{"Empty", "", reading, ENOENT}, FileCase{"Dot", ".", reading, ENOENT},
                    FileCase{"DotDot", "..", reading, ENOENT},
                    FileCase{"APathNotAName", "folder/../plain.txt", reading, ENOENT},
                    FileCase{"TheExpectedFile", "plain.txt", expecting_plain, 0},
                    FileCase{"AnotherThanExpected", "plain.txt", expecting_other, ESTALE},
                    FileCase{"OnItsDevice", "plain.txt", on_its_device, 0},
                    FileCase{"OnAnotherDevice", "plain.txt", on_another_device, EXDEV}),
    test::CaseName());

// The name was recorded, then another file was put in its place: the new one
// is never opened.
TEST(OpenRegularFileAtSwapped, AFilePutInTheRecordedOnesPlaceIsRefused) {
  OpenRegularFileFixture fixture;
  ASSERT_TRUE(fixture.handle.valid());
  // Records plain.txt's identity, then renames other.txt over it. The name now leads to another
  // inode, so the expected identity no longer matches and the open fails with ESTALE.
  const FileIdentity recorded = fixture.identity("plain.txt");
  fs::rename(fixture.folder / "other.txt", fixture.folder / "plain.txt");
  const auto opened =
      open_regular_file_at(fixture.handle.get(), "plain.txt", {.expected = recorded});
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), ESTALE);
}

}  // namespace
}  // namespace talvo::platform
