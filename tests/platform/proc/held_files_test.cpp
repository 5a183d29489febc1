#include "platform/proc/held_files.h"

#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "kit/file_holder.h"
#include "kit/temp_folder.h"
#include "platform/files/file_read.h"
#include "platform/proc/proc_text.h"

namespace talvo::platform {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> fixture_lines() {
  const auto text =
      read_file(fs::path(TALVO_PLATFORM_FIXTURES) / "maps-captured.txt", {.cap = 1 << 20});
  EXPECT_TRUE(text) << text.error().text;
  std::vector<std::string> lines;
  if (text) {
    for (const std::string_view line : text_lines(*text)) lines.emplace_back(line);
  }
  return lines;
}

struct MapsCase {
  std::size_t line;
  std::optional<FileIdentity> identity;
  std::string path;
};

// One line of the captured maps per case: anonymous and kernel mappings
// hold no file; a path keeps its blanks and its " (deleted)".
TEST(MapsLine, GivesTheMappedFilesDeviceAndInode) {
  const std::vector<std::string> lines = fixture_lines();
  ASSERT_EQ(lines.size(), 6u);
  const std::vector<MapsCase> cases = {
      {0, std::nullopt, ""},
      {1, std::nullopt, ""},
      {2, FileIdentity{makedev(0xfe, 0), 332835}, "/usr/lib/x86_64-linux-gnu/libc.so.6"},
      {3, FileIdentity{makedev(0xfe, 0), 332383}, "/usr/lib/x86_64-linux-gnu/ld-linux-x86-64.so.2"},
      {4, FileIdentity{makedev(0x08, 0x11), 131077}, "/tmp/a name with  spaces.bin (deleted)"},
      {5, FileIdentity{makedev(0x103, 0x02), 99}, "/srv/x"},
  };
  for (const MapsCase& c : cases) {
    const std::optional<MappedFile> mapped = parse_maps_line(lines[c.line]);
    ASSERT_EQ(mapped.has_value(), c.identity.has_value()) << lines[c.line];
    if (!mapped) continue;
    EXPECT_EQ(mapped->identity, *c.identity) << lines[c.line];
    EXPECT_EQ(mapped->path, c.path);
  }
}

TEST(MapsLine, RefusesMalformedLines) {
  for (const std::string_view line :
       {"", "7f00-7f01 r--p 00000000", "7f00-7f01 r--p 00000000 fe00 12 /x",
        "7f00-7f01 r--p 00000000 fe:00 12x /x", "7f00-7f01 r--p 00000000 fe:zz 12 /x"}) {
    EXPECT_FALSE(parse_maps_line(line)) << line;
  }
}

TEST(HeldFiles, HoldsWhatAProcessHasOpenOrOnlyMappedAndItsWorkingFolder) {
  const test::TempFolder folder;
  const fs::path open = folder.write("open.bin", "open");
  const fs::path mapped = folder.write("mapped.bin", "mapped");
  const fs::path free = folder.write("free.bin", "free");
  const test::FileHolder opener(test::FileHolder::Hold::open, open);
  const test::FileHolder mapper(test::FileHolder::Hold::map, mapped);
  ASSERT_TRUE(opener.ready() && mapper.ready());

  const auto held = read_held_files();
  ASSERT_TRUE(held) << held.error();
  EXPECT_TRUE(held->contains(*identity_of(open)));
  EXPECT_TRUE(held->contains(*identity_of(mapped)));
  EXPECT_FALSE(held->contains(*identity_of(free)));
  EXPECT_TRUE(held->contains(*identity_of(fs::current_path())));
}

// A child of the test that stands in a chroot until its pipe closes.
class RootHolder {
 public:
  explicit RootHolder(const fs::path& root) {
    int ready[2];
    if (::pipe(ready) != 0 || ::pipe(hold_) != 0) return;
    child_ = ::fork();
    if (child_ == 0) {
      ::close(ready[0]);
      ::close(hold_[1]);
      const char answer = ::chroot(root.c_str()) == 0 ? 'y' : 'n';
      if (::write(ready[1], &answer, 1) == 1) {
        char end;
        while (::read(hold_[0], &end, 1) > 0) {
        }
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(hold_[0]);
    char answer = 'n';
    chrooted_ = ::read(ready[0], &answer, 1) == 1 && answer == 'y';
    ::close(ready[0]);
  }
  ~RootHolder() {
    ::close(hold_[1]);
    if (child_ > 0) ::waitpid(child_, nullptr, 0);
  }
  RootHolder(const RootHolder&) = delete;
  RootHolder& operator=(const RootHolder&) = delete;

  bool chrooted() const { return chrooted_; }

 private:
  int hold_[2] = {-1, -1};
  pid_t child_ = -1;
  bool chrooted_ = false;
};

TEST(HeldFiles, HoldsTheFolderThatIsOnlyAProcesssRoot) {
  const test::TempFolder folder;
  const fs::path root = folder / "root";
  const fs::path other = folder / "other";
  fs::create_directory(root);
  fs::create_directory(other);
  const RootHolder holder(root);
  if (!holder.chrooted()) GTEST_SKIP() << "chroot is not allowed here";

  const auto held = read_held_files();
  ASSERT_TRUE(held) << held.error();
  EXPECT_TRUE(held->contains(*identity_of(root)));
  EXPECT_FALSE(held->contains(*identity_of(other)));
}

TEST(HeldFiles, SaysWhyWhenTheProcessFolderCannotBeRead) {
  const test::TempFolder folder;
  const auto held = read_held_files(folder / "no-proc");
  ASSERT_FALSE(held);
  EXPECT_NE(held.error().find("os error 2"), std::string::npos) << held.error();
}

}  // namespace
}  // namespace talvo::platform
