#include "platform/files/system_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <future>
#include <optional>
#include <span>

#include <gtest/gtest.h>

#include "kit/eventually.h"
#include "kit/failing_write_steps.h"
#include "kit/immutable_file.h"
#include "kit/temp_folder.h"
#include "platform/base/os_error.h"

namespace talvo::platform {
namespace {

struct stat status_of(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info;
}

std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

using Kind = SystemFileFailure::Kind;

constexpr std::size_t kCap = 1 << 20;

// A change that puts these bytes in place of whatever it reads.
SystemFileChange replace_with(std::string bytes) {
  return [bytes](std::string_view) -> std::expected<std::optional<std::string>, std::string> {
    return bytes;
  };
}

std::expected<void, SystemFileFailure> rewrite(const std::filesystem::path& path,
                                               std::string bytes) {
  return change_system_file(path, kCap, replace_with(std::move(bytes)));
}

std::unexpected<SystemFileFailure> failure(Kind kind, int code) {
  return std::unexpected(SystemFileFailure{kind, os_error_text(code), 0, code});
}

class SystemFile : public testing::Test {
 protected:
  test::TempFolder folder;
  std::filesystem::path hosts = folder.write("etc/hosts", "127.0.0.1 localhost\n");
};

TEST_F(SystemFile, ReadsARegularFileThroughALink) {
  std::filesystem::create_symlink(hosts, folder / "link");
  EXPECT_EQ(read_system_file(folder / "link", kCap), "127.0.0.1 localhost\n");
}

TEST_F(SystemFile, RefusesWhatIsNoRegularFileWithoutWaiting) {
  ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0644), 0);  // no writer: a read would block
  EXPECT_EQ(read_system_file(folder / "fifo", kCap), failure(Kind::read, EINVAL));
  EXPECT_EQ(read_system_file(folder / "etc", kCap), failure(Kind::read, EISDIR));
  EXPECT_EQ(read_system_file(folder / "missing", kCap), failure(Kind::read, ENOENT));
}

TEST_F(SystemFile, RewriteReplacesTheFileKeepingItsModeAndOwner) {
  ASSERT_EQ(::chmod(hosts.c_str(), 0640), 0);
  ASSERT_EQ(::chown(hosts.c_str(), 1234, 5678), 0);
  const ino_t before = status_of(hosts).st_ino;

  ASSERT_TRUE(rewrite(hosts, "new\n"));

  EXPECT_EQ(test::read_file(hosts), "new\n");
  const struct stat after = status_of(hosts);
  EXPECT_NE(after.st_ino, before);  // a new file took the name in one step
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(after.st_uid, 1234u);
  EXPECT_EQ(after.st_gid, 5678u);
  EXPECT_EQ(names_in(folder / "etc"), std::vector<std::string>{"hosts"});
}

TEST_F(SystemFile, RewriteThroughALinkChangesTheFileItLeadsTo) {
  const std::filesystem::path link = folder / "hosts-link";
  std::filesystem::create_symlink(hosts, link);

  ASSERT_TRUE(rewrite(link, "new\n"));

  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(std::filesystem::read_symlink(link), hosts);
  EXPECT_EQ(test::read_file(hosts), "new\n");
}

TEST_F(SystemFile, AFileThatCannotBeReplacedIsWrittenInPlace) {
  const ino_t before = status_of(hosts).st_ino;
  {
    // What rename answers for a file that is a mount point of its own.
    const test::ScopedWriteFailure busy(test::WriteStep::replace, EBUSY);
    ASSERT_TRUE(rewrite(hosts, "short\n"));
  }
  EXPECT_EQ(test::read_file(hosts), "short\n");  // the longer old content is cut off
  EXPECT_EQ(status_of(hosts).st_ino, before);
  EXPECT_EQ(names_in(folder / "etc"), std::vector<std::string>{"hosts"});
}

// A change that only removes bytes reads the file in pieces and copies what
// stays the same way: in a new copy, or over the file itself where it cannot
// be replaced, each piece moved towards the start.
TEST_F(SystemFile, ACutKeepsTheBytesAroundItWhereverTheyAreCopied) {
  std::string text;
  for (int line = 0; text.size() < 3 * kCap; ++line) text += std::to_string(line) + " x.lan\n";
  const ByteRange cut{kCap - 50, kCap + 50};
  const std::string kept = text.substr(0, cut.from) + text.substr(cut.to);
  const SystemFileCut middle =
      [&](const FilePieces& pieces) -> std::expected<std::optional<ByteRange>, std::string> {
    std::string read;
    if (!pieces([&](std::span<const unsigned char> piece) {
          read.append(reinterpret_cast<const char*>(piece.data()), piece.size());
        })) {
      return std::unexpected(std::string("unread"));
    }
    EXPECT_EQ(read, text);
    return cut;
  };
  for (const bool in_place : {false, true}) {
    folder.write("etc/hosts", text);
    const ino_t before = status_of(hosts).st_ino;
    {
      std::optional<test::ScopedWriteFailure> busy;
      if (in_place) busy.emplace(test::WriteStep::replace, EBUSY);
      ASSERT_TRUE(cut_system_file(hosts, 4 * kCap, middle)) << in_place;
    }
    EXPECT_TRUE(test::read_file(hosts) == kept) << in_place;
    EXPECT_EQ(status_of(hosts).st_ino == before, in_place);
    EXPECT_EQ(names_in(folder / "etc"), std::vector<std::string>{"hosts"});
  }
  EXPECT_EQ(cut_system_file(hosts, kCap, middle),
            std::unexpected(SystemFileFailure{Kind::too_large, {}, 0, 0}));
}

TEST_F(SystemFile, AFailedRenameLeavesTheFileAndNoTemporary) {
  {
    const test::ScopedWriteFailure crash(test::WriteStep::replace, EIO);
    EXPECT_EQ(rewrite(hosts, "new\n"), failure(Kind::write, EIO));
  }
  EXPECT_EQ(test::read_file(hosts), "127.0.0.1 localhost\n");
  EXPECT_EQ(names_in(folder / "etc"), std::vector<std::string>{"hosts"});
}

TEST_F(SystemFile, AnImmutableFileIsLeftAlone) {
  const test::ImmutableFile locked(hosts);
  if (!locked.applied()) GTEST_SKIP() << "no immutable attribute on this file system";
  EXPECT_EQ(rewrite(hosts, "new\n"), failure(Kind::write, EPERM));
  EXPECT_EQ(test::read_file(hosts), "127.0.0.1 localhost\n");
  EXPECT_EQ(names_in(folder / "etc"), std::vector<std::string>{"hosts"});
}

// The cap holds for what a change writes as for what it reads: up to it, not a
// byte more.
TEST_F(SystemFile, AChangeNeverMakesTheFileLargerThanTheCap) {
  ASSERT_TRUE(rewrite(hosts, std::string(kCap, '#')));
  EXPECT_EQ(std::filesystem::file_size(hosts), kCap);
  EXPECT_EQ(rewrite(hosts, std::string(kCap + 1, '#')),
            std::unexpected(SystemFileFailure{Kind::would_pass_cap, {}, 0}));
  EXPECT_EQ(std::filesystem::file_size(hosts), kCap);
  EXPECT_EQ(names_in(folder / "etc"), std::vector<std::string>{"hosts"});
}

// Whether /proc/locks shows a process waiting for a whole-file lock on the
// file with this inode.
bool someone_waits_for_lock(ino_t inode) {
  const std::string locks = test::read_file("/proc/locks");
  const std::string tail = ":" + std::to_string(inode) + " ";
  std::size_t at = 0;
  while ((at = locks.find("-> FLOCK", at)) != std::string::npos) {
    const std::size_t line_end = locks.find('\n', at);
    if (locks.substr(at, line_end - at).find(tail) != std::string::npos) return true;
    at = line_end;
  }
  return false;
}

// Another program that locks the file as we do holds it: the change waits for
// it, and reads and writes only once it has let go.
TEST_F(SystemFile, AChangeWaitsForTheLockOfAnotherProgram) {
  const int held = ::open(hosts.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  std::atomic<bool> read{false};
  auto changing = std::async(std::launch::async, [&] {
    return change_system_file(hosts, kCap, [&](std::string_view) {
      read = true;
      return std::expected<std::optional<std::string>, std::string>("changé\n");
    });
  });
  const ino_t inode = status_of(hosts).st_ino;
  EXPECT_TRUE(test::eventually([&] { return read || someone_waits_for_lock(inode); }));
  EXPECT_FALSE(read) << "the change read the file under another program's lock";
  EXPECT_EQ(test::read_file(hosts), "127.0.0.1 localhost\n");
  ::flock(held, LOCK_UN);
  ::close(held);
  EXPECT_TRUE(changing.get());
  EXPECT_EQ(test::read_file(hosts), "changé\n");
}

// A program that does not lock puts a copy in place while the change works:
// same size, same time, another inode. The change starts again from it.
TEST_F(SystemFile, AFileReplacedByACopyOfTheSameSizeAndTimeIsReadAgain) {
  int reads = 0;
  const auto changed = change_system_file(hosts, kCap, [&](std::string_view content) {
    if (++reads == 1) {
      const struct stat before = status_of(hosts);
      const std::filesystem::path copy = folder.write("etc/hosts.copy", content);
      const struct timespec times[2] = {before.st_atim, before.st_mtim};
      EXPECT_EQ(::utimensat(AT_FDCWD, copy.c_str(), times, 0), 0);
      std::filesystem::rename(copy, hosts);
      EXPECT_NE(status_of(hosts).st_ino, before.st_ino);
    }
    return std::expected<std::optional<std::string>, std::string>(std::string(content) + "ajout\n");
  });
  ASSERT_TRUE(changed);
  EXPECT_EQ(reads, 2);
  EXPECT_EQ(test::read_file(hosts), "127.0.0.1 localhost\najout\n");
}

TEST_F(SystemFile, AMissingFileIsNotCreated) {
  EXPECT_EQ(rewrite(folder / "etc/none", "new\n"), failure(Kind::read, ENOENT));
  EXPECT_EQ(names_in(folder / "etc"), std::vector<std::string>{"hosts"});
}

}  // namespace
}  // namespace talvo::platform
