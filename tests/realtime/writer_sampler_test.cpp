// The samples of who writes into the watched folders: what one look at a
// fixture /proc keeps, and when the sampler looks and how long it remembers.

#include "realtime/writer_sampler.h"

#include <sys/sysmacros.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "kit/eventually.h"
#include "kit/temp_folder.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;

// fdinfo texts as the kernel writes them. Only the last octal digit of `flags` differs between
// them: it is the access mode of open(2), 0 read-only, 1 write-only and 2 read-write.
constexpr std::string_view kReadOnly = "pos:\t0\nflags:\t0100000\nmnt_id:\t25\n";
constexpr std::string_view kWriteOnly = "pos:\t0\nflags:\t0100001\nmnt_id:\t25\n";
constexpr std::string_view kReadWrite = "pos:\t4096\nflags:\t0100002\nmnt_id:\t25\n";

// A process of the fixture /proc: its stat, status and io as the kernel
// writes them, and its descriptors.
void add_process(const test::TempFolder& proc, std::uint32_t pid, std::string_view name,
                 std::uint32_t uid) {
  // The stat start-time field is 5000 + pid, and the io wchar is pid × 2000. For pid 500 that
  // gives start_ticks 5500 and bytes_written 1,000,000, as the first test expects.
  const std::string folder = std::to_string(pid);
  proc.write(folder + "/stat",
             fmt::format("{} ({}) S 1 {} {} 0 -1 4194560 100 0 0 0 7 3 0 0 20 0 1 0 {} 10000000 "
                         "300 18446744073709551615 1 1 0 0 0 0 0 0 0 0 0 0 17 0 0 0 0 0 0\n",
                         pid, name, pid, pid, 5000 + pid));
  proc.write(folder + "/status",
             fmt::format("Name:\t{}\nUid:\t{}\t{}\t{}\t{}\n", name, uid, uid, uid, uid));
  proc.write(folder + "/io",
             fmt::format("rchar: {}\nwchar: {}\nsyscr: 1\nsyscw: 1\n", pid * 1000, pid * 2000));
  // The fd folder is created even before any descriptor is added, so a process with no descriptors
  // still has one.
  fs::create_directories(proc / (folder + "/fd"));
}

void add_descriptor(const test::TempFolder& proc, std::uint32_t pid, int fd, const fs::path& target,
                    std::string_view fdinfo) {
  const std::string folder = std::to_string(pid);
  // Each descriptor is a symlink to its target, like the entries in /proc/<pid>/fd. Its fdinfo,
  // written beside it, carries the access mode.
  fs::create_symlink(target, proc / fmt::format("{}/fd/{}", folder, fd));
  proc.write(fmt::format("{}/fdinfo/{}", folder, fd), fdinfo);
}

// Only process 500's read-write hold on the watched file survives. Its write-only hold on a file
// outside the watched folders is dropped. Process 600 only reads the watched file. Process 700 is
// the program itself, matched by pid, so its write-only hold on the same watched file is ignored.
TEST(SampleWriters, OnlyTheUsersFilesOfTheWatchedFoldersHeldOpenToWrite) {
  test::TempFolder proc;
  test::TempFolder watched;
  test::TempFolder elsewhere;
  const fs::path changed = watched.write("Documents/rapport.docx", "x");
  const fs::path read = watched.write("Documents/lu.docx", "x");
  const fs::path outside = elsewhere.write("copie.bak", "x");
  const std::uint32_t uid = 0;  // the fixture's entries are root's, as this test is
  add_process(proc, 500, "crypter", uid);
  add_descriptor(proc, 500, 3, changed, kReadWrite);
  add_descriptor(proc, 500, 4, outside, kWriteOnly);
  add_process(proc, 600, "sauvegarde", uid);
  add_descriptor(proc, 600, 3, read, kReadOnly);
  add_descriptor(proc, 600, 4, outside, kWriteOnly);
  add_process(proc, 700, "talvo", uid);  // the program itself
  add_descriptor(proc, 700, 3, changed, kWriteOnly);

  const OwnProcess own{.pid = 700, .uid = uid, .executable_name = "talvo"};
  const std::vector<SampledWrite> found =
      sample_writers(own, {(watched / "Documents").string()}, proc.path());
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].file, *platform::identity_of(changed));
  EXPECT_EQ(found[0].path, changed.string());
  EXPECT_EQ(found[0].process.pid, 500u);
  EXPECT_EQ(found[0].process.start_ticks, 5500u);
  EXPECT_EQ(found[0].process.bytes_written, 1'000'000u);

  // With a uid that none of the fixture processes carry, nothing is reported even though the files
  // and descriptors are the same.
  EXPECT_TRUE(sample_writers({.pid = 1, .uid = uid + 1, .executable_name = "talvo"},
                             {watched.path().string()}, proc.path())
                  .empty())
      << "another user's processes are never looked at";
}

// One line of /proc/<pid>/maps mapping `file` with `perms`.
std::string maps_line(std::string_view perms, const fs::path& file) {
  // Builds a maps line from the real file's device, split into two-digit hex major and minor
  // numbers, and its inode, so a mapping can be matched to the file by identity and not only by
  // path.
  const platform::FileIdentity identity = *platform::identity_of(file);
  return fmt::format("7f1c2a000000-7f1c2a020000 {} 00000000 {:02x}:{:02x} {}    {}\n", perms,
                     major(identity.device), minor(identity.device), identity.inode, file.string());
}

// Writing through a shared mapping needs no descriptor and no system call.
TEST(SampleWriters, AFileMappedWritableAndSharedIsHeldToWrite) {
  test::TempFolder proc;
  test::TempFolder watched;
  const fs::path shared = watched.write("carte.docx", "x");
  const fs::path copied = watched.write("copie.docx", "x");
  const fs::path read = watched.write("lu.docx", "x");
  add_process(proc, 500, "crypter", 0);
  proc.write("500/maps", maps_line("rw-s", shared) + maps_line("rw-p", copied) +
                             maps_line("r--s", read) + maps_line("rw-s", shared));
  const std::vector<SampledWrite> found = sample_writers(
      {.pid = 1, .uid = 0, .executable_name = "talvo"}, {watched.path().string()}, proc.path());
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].file, *platform::identity_of(shared));
  EXPECT_EQ(found[0].path, shared.string());
  EXPECT_EQ(found[0].process.pid, 500u);
}

// The watched folder is given through a directory link, while the descriptor points at the real
// path. The one write is still found, so the watched folders are compared by their resolved paths.
TEST(SampleWriters, AWatchedFolderReachedThroughALinkIsMatchedByItsRealPath) {
  test::TempFolder proc;
  test::TempFolder real;
  test::TempFolder links;
  const fs::path changed = real.write("f.docx", "x");
  fs::create_directory_symlink(real.path(), links / "Documents");
  add_process(proc, 500, "crypter", 0);
  add_descriptor(proc, 500, 3, changed, kWriteOnly);
  EXPECT_EQ(sample_writers({.pid = 1, .uid = 0, .executable_name = "talvo"},
                           {(links / "Documents").string()}, proc.path())
                .size(),
            1u);
}

// The device and start_ticks are fixed, so two writes differ only by pid and inode.
SampledWrite write_of(std::uint32_t pid, std::uint64_t inode) {
  SampledWrite write;
  write.file = {1, inode};
  write.process.pid = pid;
  write.process.start_ticks = 9;
  return write;
}

// The sampler's clock of sights, moved by the test.
struct MovedClock {
  // The mutex is needed because the sampler reads the clock from its own thread while the test
  // moves it forward.
  std::mutex mutex;
  WriterSampler::Clock::time_point now = WriterSampler::Clock::now();

  void advance(std::chrono::seconds by) {
    std::lock_guard lock(mutex);
    now += by;
  }
  WriterSampler::Clock::time_point read() {
    std::lock_guard lock(mutex);
    return now;
  }
};

TEST(WriterSampler, LooksAfterWritesAndRemembersWhatItSawForAMinute) {
  MovedClock clock;
  std::atomic<int> looks{0};
  // Each look returns a fresh inode for pid 500. The second callback supplies the time at which a
  // sight is recorded.
  const auto sampler = WriterSampler::start(
      [&] {
        ++looks;
        return std::vector<SampledWrite>{write_of(500, looks.load())};
      },
      [&] { return clock.read(); });
  ASSERT_TRUE(sampler);
  EXPECT_EQ(looks.load(), 0) << "nothing is looked at before writes are seen";
  sampler->poke();
  // Looks happen on the sampler's thread, so the test waits for the count instead of reading it
  // straight after poke.
  ASSERT_TRUE(test::eventually([&] { return sampler->samples_taken() == 1; }));
  ASSERT_EQ(sampler->recent().size(), 1u);

  // The first sight is at t0 and the second at t0+30s. At t0+61s the first is over a minute old
  // and is dropped. At t0+91s the second is 61 s old and goes too.
  clock.advance(std::chrono::seconds(30));
  sampler->poke();
  ASSERT_TRUE(test::eventually([&] { return sampler->samples_taken() == 2; }));
  EXPECT_EQ(sampler->recent().size(), 2u) << "another file of the same process";

  clock.advance(std::chrono::seconds(31));
  EXPECT_EQ(sampler->recent().size(), 1u) << "the first sight is over a minute old";
  clock.advance(std::chrono::seconds(30));
  EXPECT_TRUE(sampler->recent().empty());
}

TEST(WriterSampler, ASecondSightOfTheSameWriteReplacesTheFirst) {
  // The same pid, start_ticks and inode seen in three looks leaves a single entry.
  const auto sampler = WriterSampler::start([] { return std::vector{write_of(500, 1)}; });
  ASSERT_TRUE(sampler);
  for (std::uint64_t round = 1; round <= 3; ++round) {
    sampler->poke();
    ASSERT_TRUE(test::eventually([&] { return sampler->samples_taken() == round; }));
  }
  EXPECT_EQ(sampler->recent().size(), 1u);
}

TEST(WriterSampler, KeepsTheLatestSightsUpToItsLimit) {
  std::atomic<std::uint64_t> round{0};
  // Each look returns 1000 new writes: inodes 0–999 on the first look, 1000–1999 on the second.
  const auto sampler = WriterSampler::start([&] {
    std::vector<SampledWrite> writes;
    const std::uint64_t first = round.fetch_add(1) * 1000;
    for (std::uint64_t inode = first; inode < first + 1000; ++inode) {
      writes.push_back(write_of(500, inode));
    }
    return writes;
  });
  ASSERT_TRUE(sampler);
  for (std::uint64_t taken = 1; taken <= 2; ++taken) {
    sampler->poke();
    ASSERT_TRUE(test::eventually([&] { return sampler->samples_taken() == taken; }));
  }
  // The entries kept are the newest kSampleLimit sights, oldest first, so the last is inode 1999
  // and the first is 2000 − kSampleLimit.
  const std::vector<SampledWrite> kept = sampler->recent();
  ASSERT_EQ(kept.size(), kSampleLimit);
  EXPECT_EQ(kept.back().file.inode, 1999u);
  EXPECT_EQ(kept.front().file.inode, 2000u - kSampleLimit);
}

// During a burst the samples keep their spacing, however often writes come.
TEST(WriterSampler, SamplesAtMostEveryHundredMillisecondsDuringABurst) {
  std::mutex mutex;
  std::vector<WriterSampler::Clock::time_point> starts;
  // Records when each look starts. The mutex guards `starts`, which the sampler's thread appends
  // to while the test later reads it.
  const auto sampler = WriterSampler::start([&] {
    std::lock_guard lock(mutex);
    starts.push_back(WriterSampler::Clock::now());
    return std::vector<SampledWrite>{};
  });
  ASSERT_TRUE(sampler);
  // poke is called on every check, so writes keep arriving far faster than the spacing while at
  // least four looks are taken.
  ASSERT_TRUE(test::eventually([&] {
    sampler->poke();
    return sampler->samples_taken() >= 4;
  }));
  // The lock is held while reading because the sampler may still be running a look.
  std::lock_guard lock(mutex);
  for (std::size_t i = 1; i < starts.size(); ++i) {
    EXPECT_GE(starts[i] - starts[i - 1], kSampleSpacing) << i;
  }
}

}  // namespace
}  // namespace talvo
