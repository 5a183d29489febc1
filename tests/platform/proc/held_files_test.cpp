#include "platform/proc/held_files.h"

#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include <gtest/gtest.h>

#include "kit/effective_user.h"
#include "kit/file_holder.h"
#include "kit/temp_folder.h"
#include "kit/test_user.h"
#include "platform/base/stand_in.h"
#include "platform/files/file_read.h"
#include "platform/files/folder_opener.h"
#include "platform/proc/proc_text.h"

namespace talvo::platform {
namespace {

namespace fs = std::filesystem;

// The fixture is read with a cap of 1 << 20 bytes. When the read fails, a failure is recorded and
// the list comes back empty, so the size assertion below stops the test.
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

// line indexes the fixture; identity is none for a line that must map no file; path is the
// expected text, blanks included.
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
    // A line without a file has no fields to compare.
    if (!mapped) continue;
    EXPECT_EQ(mapped->identity, *c.identity) << lines[c.line];
    EXPECT_EQ(mapped->path, c.path);
  }
}

TEST(MapsLine, TellsAWritableSharedMapping) {
  // Only 'w' together with 's' makes a mapping shared and writable: "rw-p" is private and "r--s"
  // is shared but read-only.
  for (const auto& [perms, shared_writable] :
       {std::pair{"rw-s", true}, std::pair{"rwxs", true}, std::pair{"rw-p", false},
        std::pair{"r--s", false}, std::pair{"r-xp", false}}) {
    // A minimal line: address range, permissions, offset, device "fe:00", inode 12 and path.
    const std::string line = std::string("7f00-7f01 ") + perms + " 00000000 fe:00 12 /x";
    const std::optional<MappedFile> mapped = parse_maps_line(line);
    ASSERT_TRUE(mapped) << line;
    EXPECT_EQ(mapped->shared_writable, shared_writable) << line;
  }
}

TEST(MapsLine, RefusesMalformedLines) {
  // Refused: an empty line, a line cut short after the offset, a device with no colon, an inode
  // with a trailing letter, and a device whose minor part is not hex.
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
  // Both holders must have their file open or mapped before the process table is read.
  ASSERT_TRUE(opener.ready() && mapper.ready());

  const auto held = read_held_files();
  ASSERT_TRUE(held) << held.error();
  EXPECT_TRUE(held->files.contains(*identity_of(open)));
  EXPECT_TRUE(held->files.contains(*identity_of(mapped)));
  EXPECT_FALSE(held->files.contains(*identity_of(free)));
  // The test process's own working folder counts as held as well.
  EXPECT_TRUE(held->files.contains(*identity_of(fs::current_path())));
}

// A non-dumpable process of the user (as agents are) hides its descriptors
// from the user's other processes, but not from root: it is told of with
// its start, and only to whoever it belongs to.
TEST(HeldFiles, TellsOfTheUsersProgramsWhoseDescriptorsCannotBeRead) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
  const std::uint32_t user = test::test_user();
  const test::TempFolder folder;
  // others_exec lets the test user reach the file inside this otherwise owner-only folder.
  fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::others_exec);
  const fs::path file = folder.write("agent.bin", "held");
  const WallNanos before = wall_clock_now();
  const test::FileHolder agent(test::FileHolder::Hold::hidden, file, user);
  ASSERT_TRUE(agent.ready());
  const auto pid = static_cast<std::uint32_t>(agent.pid());
  // Counts the unreadable entries that carry the agent's pid.
  const auto told_of = [&](const HeldFiles& held) {
    return std::ranges::count(held.unreadable, pid, &UnreadableHolder::pid);
  };

  const auto by_root = read_held_files();
  ASSERT_TRUE(by_root) << by_root.error();
  EXPECT_TRUE(by_root->files.contains(*identity_of(file)));
  // Root can read the hidden process's descriptors, so the file is held and the process is not
  // listed as unreadable.
  EXPECT_EQ(told_of(*by_root), 0);

  const test::ScopedEffectiveUser as_user(user);
  ASSERT_TRUE(as_user.changed());
  const auto by_user = read_held_files(user);
  ASSERT_TRUE(by_user) << by_user.error();
  // As the user, the descriptors cannot be read: the file is missing from files, and the agent is
  // listed exactly once instead.
  EXPECT_FALSE(by_user->files.contains(*identity_of(file)));
  ASSERT_EQ(told_of(*by_user), 1);
  const auto holder = std::ranges::find(by_user->unreadable, pid, &UnreadableHolder::pid);
  EXPECT_LE(holder->started, wall_clock_now());
  // The start time must fall between a margin before the holder was started and now.
  EXPECT_GE(holder->started, before - 2'000'000'000) << "when the test started it, less a margin";
  // Another user is not told of the agent, since it belongs to the test user.
  const auto by_another = read_held_files(1000);
  ASSERT_TRUE(by_another) << by_another.error();
  EXPECT_EQ(told_of(*by_another), 0);
}

// The folder of one process answers `error`; every other opens as on the host.
class RefusedProcessFolder final : public ProcessFolderOpener {
 public:
  // The refused folder is recognised by its last component, the pid written in decimal.
  RefusedProcessFolder(int pid, int error) : name_(std::to_string(pid)), error_(error) {}
  std::expected<Descriptor, int> open(const fs::path& folder) override {
    if (folder.filename() == name_) return std::unexpected(error_);
    // Every other folder goes to the opener host() gave when this object was built.
    return host_->open(folder);
  }

 private:
  std::string name_;
  int error_;
  std::shared_ptr<ProcessFolderOpener> host_ = ProcessFolderOpener::host();
};

// Only ENOENT and ESRCH say that a process ended: any other failure to open
// its folder leaves what it holds unknown, from no known start and whoever's
// it is.
TEST(HeldFiles, AProcessWhoseFolderCannotBeOpenedIsUnreadableUnlessItEnded) {
  const test::TempFolder folder;
  const fs::path file = folder.write("held.bin", "held");
  const test::FileHolder holder(test::FileHolder::Hold::open, file);
  ASSERT_TRUE(holder.ready());
  const auto pid = static_cast<std::uint32_t>(holder.pid());
  for (const auto& [error, unreadable] :
       {std::pair{EACCES, true}, std::pair{EPERM, true}, std::pair{EMFILE, true},
        std::pair{ENOMEM, true}, std::pair{ENOENT, false}, std::pair{ESRCH, false}}) {
    // Labels any failure with the error number being tried.
    SCOPED_TRACE(error);
    const ScopedStandIn<ProcessFolderOpener> refused(
        std::make_shared<RefusedProcessFolder>(holder.pid(), error));
    // Tried with no user filter and with user 1000: since the owner of a folder that cannot be
    // opened is unknown, the process is listed either way.
    for (const std::optional<std::uint32_t> holders_of :
         {std::optional<std::uint32_t>(), std::optional<std::uint32_t>(1000)}) {
      const auto held = read_held_files(holders_of);
      ASSERT_TRUE(held) << held.error();
      // The file is never seen as held, because the holder's folder could not be opened.
      EXPECT_FALSE(held->files.contains(*identity_of(file)));
      const auto told = std::ranges::find(held->unreadable, pid, &UnreadableHolder::pid);
      ASSERT_EQ(told != held->unreadable.end(), unreadable);
      if (unreadable) {
        // No start could be read, so it is reported as 0.
        EXPECT_EQ(told->started, 0);
      }
    }
  }
}

// The walks' handles stand in the folders a clean empties: this process's
// own open folders are not held, its working folder and its files are.
TEST(HeldFiles, ThisProcesssOwnOpenFoldersAreNotHeld) {
  const test::TempFolder folder;
  const fs::path inner = folder / "inner";
  fs::create_directory(inner);
  const fs::path file = folder.write("open.bin", "open");
  // An open handle on the inner folder, which must not count as held by this process.
  const auto open_folder_handle = open_folder(kWorkingFolder, inner.native());
  ASSERT_TRUE(open_folder_handle);
  // An open regular file, which does count as held.
  const std::expected<OpenFile, ReadFailure> open_file = open_regular_file(file, {.cap = 64});
  ASSERT_TRUE(open_file);

  const auto held = read_held_files();
  ASSERT_TRUE(held) << held.error();
  EXPECT_FALSE(held->files.contains(*identity_of(inner)));
  EXPECT_TRUE(held->files.contains(*identity_of(file)));
  EXPECT_TRUE(held->files.contains(*identity_of(fs::current_path())));
}

// A child of the test that stands in a chroot until its pipe closes.
class RootHolder {
 public:
  // Two pipes: the child reports on ready whether chroot worked, then blocks on hold_ until the
  // parent closes its write end. If either pipe fails the constructor returns early, leaving
  // child_ at -1 and chrooted_ false.
  explicit RootHolder(const fs::path& root) {
    int ready[2];
    if (::pipe(ready) != 0 || ::pipe(hold_) != 0) return;
    child_ = ::fork();
    if (child_ == 0) {
      ::close(ready[0]);
      ::close(hold_[1]);
      // The child answers 'y' only when chroot succeeded.
      const char answer = ::chroot(root.c_str()) == 0 ? 'y' : 'n';
      if (::write(ready[1], &answer, 1) == 1) {
        char end;
        // Reads until end-of-file, which comes when the destructor closes hold_[1].
        while (::read(hold_[0], &end, 1) > 0) {
        }
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(hold_[0]);
    char answer = 'n';
    // If fork failed, ready's write end is already closed here, so the read meets end-of-file and
    // chrooted_ stays false.
    chrooted_ = ::read(ready[0], &answer, 1) == 1 && answer == 'y';
    ::close(ready[0]);
  }
  // Closing the write end lets the child leave its read loop; waitpid then reaps it.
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
  // chroot needs privilege that the test may lack.
  if (!holder.chrooted()) GTEST_SKIP() << "chroot is not allowed here";

  const auto held = read_held_files();
  ASSERT_TRUE(held) << held.error();
  // chroot does not change the child's working folder, so root is held only as a process's root.
  EXPECT_TRUE(held->files.contains(*identity_of(root)));
  EXPECT_FALSE(held->files.contains(*identity_of(other)));
}

TEST(HeldFiles, SaysWhyWhenTheProcessFolderCannotBeRead) {
  const test::TempFolder folder;
  // The second argument points the read at a folder that does not exist, so the error must carry
  // os error 2.
  const auto held = read_held_files(std::nullopt, folder / "no-proc");
  ASSERT_FALSE(held);
  EXPECT_NE(held.error().find("os error 2"), std::string::npos) << held.error();
}

}  // namespace
}  // namespace talvo::platform
