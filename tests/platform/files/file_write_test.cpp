/*
 * Checks write_file, write_file_at and append_to_file. A write either leaves the new bytes whole
 * at the name or leaves the name as it was, passing through a temporary beside the target that is
 * flushed and renamed into place. The tables cover what stands at the name beforehand under
 * ExistingName::replace and keep, and which entries append_to_file accepts. Other tests cover
 * missing folders, links on the way, modes against the umask, owners, long names, failures
 * injected at each step by ScopedWriteFailure, withdrawal through still_wanted, and in-place
 * writes over a busy name. is_temporary_copy_name is checked against names that are and are not
 * the writer's temporaries.
 */
#include "platform/files/file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/case_name.h"
#include "kit/failing_write_steps.h"
#include "kit/temp_folder.h"
#include "platform/base/os_error.h"
#include "platform/files/descriptor.h"

namespace talvo::platform {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;
using Kind = WriteFailure::Kind;

// The folder's entry names, sorted so that comparisons do not depend on directory order. Used to
// show that no temporary is left.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::ranges::sort(names);
  return names;
}

// lstat describes a link itself, not its target. On failure the check fails and a zeroed stat is
// returned.
struct stat status_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info;
}

// Keeps the permission and special bits (07777) and drops the file type.
std::uint32_t mode_of(const fs::path& path) {
  return status_of(path).st_mode & 07777;
}

// Builds the failure that write_file is expected to return: the kind, the errno and os_error_text
// of it.
std::unexpected<WriteFailure> failure(Kind kind, int code) {
  return std::unexpected(WriteFailure{kind, code, os_error_text(code)});
}

// What stands at the target's name before the write. "outside" is a file
// beside it that a link may lead to.
enum class Before { nothing, longer_file, link, dangling_link, folder };

struct WriteCase {
  std::string name;
  Before before;
  ExistingName existing;
  // nullopt leaves the mode to write_file's default, which the umask narrows.
  std::optional<std::uint32_t> mode;
  std::optional<Kind> fails;  // none: the new bytes are at the name
};

void PrintTo(const WriteCase& c, std::ostream* out) {
  *out << c.name;
}

class WriteTable : public testing::TestWithParam<WriteCase> {
 protected:
  // Places what the case puts at target. For a link, target leads to outside, which must keep
  // "kept".
  void SetUp() override {
    switch (GetParam().before) {
      case Before::nothing:
        break;
      case Before::longer_file:
        folder.write("target", "old content that is longer");
        break;
      case Before::link:
        fs::create_symlink(outside, target);
        break;
      case Before::dangling_link:
        fs::create_symlink(folder / "missing", target);
        break;
      case Before::folder:
        fs::create_directories(target / "inside");
        break;
    }
  }

  TempFolder folder;
  // Members are set up in the order they are declared, so folder must come before outside and
  // target, which are made from it.
  const fs::path outside = folder.write("outside", "kept");
  const fs::path target = folder / "target";
};

TEST_P(WriteTable, WritesWholeOrLeavesTheNameAsItWas) {
  const WriteCase& c = GetParam();
  const auto written = write_file(target, "new", {.existing = c.existing, .mode = c.mode});

  if (c.fails) {
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().kind, *c.fails);
    EXPECT_NE(written.error().text.find("(os error"), std::string::npos) << written.error().text;
    // A failed write must leave a folder with its contents, and a link pointing where it did.
    if (c.before == Before::folder) {
      EXPECT_TRUE(fs::is_directory(target / "inside"));
    }
    if (c.before == Before::link) {
      EXPECT_EQ(fs::read_symlink(target), outside);
    }
  } else {
    ASSERT_TRUE(written) << written.error().text;
    // lstat shows a regular file at the name, so a link was replaced, not written through.
    EXPECT_TRUE(S_ISREG(status_of(target).st_mode));
    EXPECT_EQ(test::read_file(target), "new");
    if (c.mode) {
      EXPECT_EQ(mode_of(target), *c.mode);
    }
  }
  // Never written through a link, never a temporary left beside the file.
  EXPECT_EQ(test::read_file(outside), "kept");
  // Writing through the dangling link would have created folder/missing.
  EXPECT_FALSE(fs::exists(folder / "missing"));
  // target remains afterwards unless nothing stood there and the write failed. For example,
  // ReplaceFailsOnAFolder keeps the folder's name, and KeepCreatesANewName adds target.
  const std::vector<std::string> left = c.before != Before::nothing || !c.fails
                                            ? std::vector<std::string>{"outside", "target"}
                                            : std::vector<std::string>{"outside"};
  EXPECT_EQ(names_in(folder.path()), left);
}

// Replace takes a link's place without following it. Keep refuses any entry at the name, even a
// dangling link, with name_taken. Replace over a folder fails with kind name.
INSTANTIATE_TEST_SUITE_P(
    Options, WriteTable,
    testing::Values(
        WriteCase{"ReplaceCreatesANewName", Before::nothing, ExistingName::replace, std::nullopt,
                  std::nullopt},
        WriteCase{"ReplaceCutsALongerFile", Before::longer_file, ExistingName::replace,
                  std::nullopt, std::nullopt},
        WriteCase{"ReplaceTakesALinksPlace", Before::link, ExistingName::replace, 0600,
                  std::nullopt},
        WriteCase{"ReplaceTakesADanglingLinksPlace", Before::dangling_link, ExistingName::replace,
                  0600, std::nullopt},
        WriteCase{"ReplaceFailsOnAFolder", Before::folder, ExistingName::replace, std::nullopt,
                  Kind::name},
        WriteCase{"KeepCreatesANewName", Before::nothing, ExistingName::keep, 0600, std::nullopt},
        WriteCase{"KeepLeavesAFile", Before::longer_file, ExistingName::keep, 0600,
                  Kind::name_taken},
        WriteCase{"KeepLeavesALink", Before::link, ExistingName::keep, 0600, Kind::name_taken},
        WriteCase{"KeepLeavesADanglingLink", Before::dangling_link, ExistingName::keep, 0600,
                  Kind::name_taken},
        WriteCase{"KeepLeavesAFolder", Before::folder, ExistingName::keep, 0600, Kind::name_taken}),
    test::CaseName());

TEST(WriteFile, KeepWritesOnceAndTellsTheNameTaken) {
  TempFolder folder;
  const fs::path path = folder / "secret";
  const WriteOptions once{.existing = ExistingName::keep, .mode = 0600};
  ASSERT_TRUE(write_file(path, "first", once));
  // The second exclusive write gets EEXIST as name_taken. The first content, its 0600 mode and the
  // single name all stay.
  EXPECT_EQ(write_file(path, "second", once), failure(Kind::name_taken, EEXIST));
  EXPECT_EQ(write_file(path, "second", once).error().text, "Le fichier existe déjà (os error 17)");
  EXPECT_EQ(test::read_file(path), "first");
  EXPECT_EQ(mode_of(path), 0600u);
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"secret"});
}

TEST(WriteFile, AMissingFolderIsNotCreated) {
  TempFolder folder;
  // Missing parent folders are not created: ENOENT. A file where a folder belongs gives ENOTDIR.
  EXPECT_EQ(write_file(folder / "no" / "f.json", "x"), failure(Kind::reach, ENOENT));
  EXPECT_EQ(write_file(folder / "no" / "f.json", "x").error().text,
            "Fichier ou dossier introuvable (os error 2)");
  folder.write("plain", "a file where a folder belongs");
  EXPECT_EQ(write_file(folder / "plain" / "f.json", "x"), failure(Kind::reach, ENOTDIR));
  // Appending "" gives a path ending in a separator with no file name, which is refused with
  // EINVAL.
  EXPECT_EQ(write_file(folder.path() / "", "x"), failure(Kind::reach, EINVAL));
}

TEST(WriteFile, ALinkOnTheWayRefusesTheFileOnlyWhenAsked) {
  TempFolder folder;
  fs::create_directories(folder / "real" / "inner");
  // swapped is a link in the middle of the path to real, so through reaches real/inner/file only
  // via the link.
  fs::create_directory_symlink(folder / "real", folder / "swapped");
  const fs::path through = folder / "swapped" / "inner" / "file";

  // With links_on_the_way false, the link gives ELOOP as a reach failure, and nothing is created
  // in real/inner.
  const auto refused = write_file(through, "x", {.links_on_the_way = false});
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().link_on_the_way());
  EXPECT_EQ(refused, failure(Kind::reach, ELOOP));
  EXPECT_TRUE(names_in(folder / "real" / "inner").empty());

  // By default a link on the way is followed.
  ASSERT_TRUE(write_file(through, "x"));
  EXPECT_EQ(test::read_file(folder / "real" / "inner" / "file"), "x");
  // The same folder reached without a link is written even with the refusal on.
  ASSERT_TRUE(write_file(folder / "real" / "inner" / "other", "y", {.links_on_the_way = false}));
  EXPECT_EQ(test::read_file(folder / "real" / "inner" / "other"), "y");
}

// Restores the process's umask when the test
// ends.
class ScopedUmask {
 public:
  // umask returns the previous mask, which is kept so the destructor can restore it.
  explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;
  // Copying is deleted, so each saved mask is restored exactly once.
  ~ScopedUmask() { ::umask(previous_); }

 private:
  mode_t previous_;
};

TEST(WriteFile, AGivenModeIsExactWhateverTheUmaskAndNoneIsTheUmasksShare) {
  TempFolder folder;
  // Under mask 0077, explicit modes 0644 and 0700 are still set exactly.
  const ScopedUmask mask(0077);
  ASSERT_TRUE(write_file(folder / "shared", "x", {.mode = 0644}));
  EXPECT_EQ(mode_of(folder / "shared"), 0644u);
  ASSERT_TRUE(write_file(folder / "program", "x", {.mode = 0700}));
  EXPECT_EQ(mode_of(folder / "program"), 0700u);
  ASSERT_TRUE(write_file(folder / "default", "x"));
  EXPECT_EQ(mode_of(folder / "default"),
            0600u);  // 0644 less 0077

  const ScopedUmask narrow(0022);
  // Rewriting the same name with no mode takes the mask's share again: 0644 less 0022 is 0644, not
  // the file's earlier 0600.
  ASSERT_TRUE(write_file(folder / "default", "y"));
  EXPECT_EQ(mode_of(folder / "default"), 0644u);
  // An explicit mode overrides the mask's share on a rewrite too. The two ScopedUmask objects
  // restore in reverse order, ending at the process's original mask.
  ASSERT_TRUE(write_file(folder / "default", "z", {.mode = 0600}));
  EXPECT_EQ(mode_of(folder / "default"), 0600u);
}

TEST(WriteFile, GivesTheFileItsOwnerWhereThisProcessMay) {
  // Giving a file to other ids needs root, so the test skips otherwise.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file away";
  TempFolder folder;
  ASSERT_TRUE(write_file(folder / "given", "x", {.mode = 0640, .owner = FileOwner{1234, 5678}}));
  const struct stat given = status_of(folder / "given");
  EXPECT_EQ(given.st_uid, 1234u);
  EXPECT_EQ(given.st_gid, 5678u);
  EXPECT_EQ(given.st_mode & 07777, 0640u);
}

TEST(WriteFile, TakesANameOfTheLongestLength) {
  TempFolder folder;
  // A 255-byte name, the usual longest on Linux file systems. Both an exclusive create and a
  // replace must succeed, leaving only that one name.
  const std::string longest(255, 'n');
  ASSERT_TRUE(write_file(folder / longest, "x", {.existing = ExistingName::keep}));
  ASSERT_TRUE(write_file(folder / longest, "y"));
  EXPECT_EQ(test::read_file(folder / longest), "y");
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{longest});
}

TEST(WriteFileAt, WritesInAFolderHeldOpen) {
  TempFolder folder;
  const Descriptor held(::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // durable false skips flushing. keep with 0600 makes each result name writable once.
  const WriteOptions result{.existing = ExistingName::keep, .mode = 0600, .durable = false};
  ASSERT_TRUE(write_file_at(held.get(), "result.json", "{}", result));
  EXPECT_EQ(test::read_file(folder / "result.json"), "{}");
  EXPECT_EQ(write_file_at(held.get(), "result.json", "[]", result),
            failure(Kind::name_taken, EEXIST));
  // "../escape" is not a plain name, so it is refused with EINVAL as a reach failure and nothing
  // is made outside.
  EXPECT_EQ(write_file_at(held.get(), "../escape", "x", result), failure(Kind::reach, EINVAL));
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"result.json"});
}

// A full disk or a crash at each step: the old
// file stays whole and nothing else is left
// beside it.
struct HalfWayCase {
  std::string name;
  test::WriteStep step;
  ExistingName existing;
  // The kind that write_file must report when that step fails.
  Kind kind;
};

void PrintTo(const HalfWayCase& c, std::ostream* out) {
  *out << c.name;
}

class HalfWay : public testing::TestWithParam<HalfWayCase> {};

TEST_P(HalfWay, AFailureLeavesNothingBehind) {
  const HalfWayCase& c = GetParam();
  TempFolder folder;
  const fs::path kept = folder.write("kept", "old");
  // Replace writes over kept. Keep writes a new name, so kept itself is never touched in the keep
  // cases.
  const fs::path target = c.existing == ExistingName::replace ? kept : folder / "new";
  {
    // Within this block the chosen step fails with EIO. Once the block ends, the step works again.
    const test::ScopedWriteFailure crash(c.step, EIO);
    EXPECT_EQ(write_file(target, "new", {.existing = c.existing}), failure(c.kind, EIO));
  }
  EXPECT_EQ(test::read_file(kept), "old");
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"kept"});
  // The step works again once the stand-in is
  // gone.
  ASSERT_TRUE(write_file(target, "new", {.existing = c.existing}));
  EXPECT_EQ(test::read_file(target), "new");
}

// An exclusive write's rename is WriteStep::add and a replacing write's is WriteStep::replace. A
// failed flush is a write failure, and a failed rename is a name failure.
INSTANTIATE_TEST_SUITE_P(
    Steps, HalfWay,
    testing::Values(
        HalfWayCase{"ReplaceFlush", test::WriteStep::flush, ExistingName::replace, Kind::write},
        HalfWayCase{"ReplaceRename", test::WriteStep::replace, ExistingName::replace, Kind::name},
        HalfWayCase{"KeepFlush", test::WriteStep::flush, ExistingName::keep, Kind::write},
        HalfWayCase{"KeepRename", test::WriteStep::add, ExistingName::keep, Kind::name}),
    test::CaseName());

TEST(WriteFile, AFailingStepSucceedsItsFirstCallsFirst) {
  TempFolder folder;
  // With 1, the first replace rename goes through and the second fails with ENOSPC, so "a" still
  // holds "1".
  const test::ScopedWriteFailure second(test::WriteStep::replace, ENOSPC, 1);
  ASSERT_TRUE(write_file(folder / "a", "1"));
  EXPECT_EQ(write_file(folder / "a", "2"), failure(Kind::name, ENOSPC));
  EXPECT_EQ(test::read_file(folder / "a"), "1");
  // Exclusive creations take the other rename.
  ASSERT_TRUE(write_file(folder / "b", "3", {.existing = ExistingName::keep}));
}

TEST(WriteFile, ANotDurableWriteIsNeverFlushed) {
  TempFolder folder;
  const test::ScopedWriteFailure no_flush(test::WriteStep::flush, EIO);
  // A write with durable false never reaches the flush step, so the injected EIO is never hit.
  ASSERT_TRUE(write_file(folder / "quick", "x", {.durable = false}));
  EXPECT_EQ(test::read_file(folder / "quick"), "x");
}

// The folder's flush is a step of its own: a write whose new name may not
// survive a crash is answered as failed. A replaced file keeps the new bytes
// (the old ones are gone); a new name is taken back.
TEST(WriteFile, AFolderThatCannotBeFlushedFailsTheWrite) {
  TempFolder folder;
  const fs::path kept = folder.write("kept", "old");
  {
    const test::ScopedWriteFailure crash(test::WriteStep::flush_folder, EIO);
    // The replace's rename has already happened, so kept holds "new" even though the write reports
    // unflushed.
    EXPECT_EQ(write_file(kept, "new"), failure(Kind::unflushed, EIO));
    EXPECT_EQ(test::read_file(kept), "new");
    // The exclusive write's new name is taken back, so only kept remains.
    EXPECT_EQ(write_file(folder / "new", "new", {.existing = ExistingName::keep}),
              failure(Kind::unflushed, EIO));
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"kept"});
    // A non-durable write has no folder flush, so it succeeds inside the block.
    ASSERT_TRUE(write_file(folder / "quick", "x", {.durable = false}));
  }
  EXPECT_EQ(test::read_file(folder / "quick"), "x");
}

TEST(WriteFile, StillWantedIsAskedWithTheTemporaryBesideTheFile) {
  TempFolder folder;
  const fs::path target = folder.write("hosts", "old");
  std::vector<std::string> seen;
  // Records the folder's names at the moment still_wanted is asked, then answers false to withdraw
  // the write.
  const auto withdraw = [&] {
    seen = names_in(folder.path());
    return false;
  };
  EXPECT_EQ(write_file(target, "new", {.still_wanted = withdraw}),
            failure(Kind::withdrawn, ECANCELED));
  // Sorted, the temporary comes first because '.' sorts before 'h', and hosts comes second.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1], "hosts");
  EXPECT_TRUE(is_temporary_copy_name(seen[0], "hosts")) << seen[0];
  EXPECT_EQ(test::read_file(target), "old");
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"hosts"});

  ASSERT_TRUE(write_file(target, "new", {.still_wanted = [] { return true; }}));
  EXPECT_EQ(test::read_file(target), "new");
}

TEST(WriteFile, ABusyRenameIsWrittenInPlaceOnlyWhenAsked) {
  TempFolder folder;
  const fs::path target = folder.write("hosts", "a longer old content\n");
  // The inode is recorded so that an in-place write can be told apart from a rename of a new file.
  const ino_t before = status_of(target).st_ino;
  // What rename answers for a file that is a
  // mount point of its own.
  const test::ScopedWriteFailure busy(test::WriteStep::replace, EBUSY);

  // Without in_place_when_mounted, the busy rename fails as a name failure and the old content
  // stays.
  EXPECT_EQ(write_file(target, "new\n"), failure(Kind::name, EBUSY));
  EXPECT_EQ(test::read_file(target), "a longer old content\n");

  // still_wanted is asked on the in-place path too, before the old bytes change.
  EXPECT_EQ(write_file(target, "new\n",
                       {.in_place_when_mounted = true, .still_wanted = [] { return false; }}),
            failure(Kind::withdrawn, ECANCELED));
  EXPECT_EQ(test::read_file(target), "a longer old content\n");

  // The shorter new content replaces all of the old, the inode is unchanged, and no temporary is
  // left.
  ASSERT_TRUE(write_file(target, "new\n", {.in_place_when_mounted = true}));
  EXPECT_EQ(test::read_file(target), "new\n");
  EXPECT_EQ(status_of(target).st_ino, before);
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"hosts"});
}

struct CopyNameCase {
  std::string name;
  std::string_view entry;
  bool copy;
};

void PrintTo(const CopyNameCase& c, std::ostream* out) {
  *out << c.name;
}

class CopyNames : public testing::TestWithParam<CopyNameCase> {};

TEST_P(CopyNames, TellTheWritersTemporaryFiles) {
  EXPECT_EQ(is_temporary_copy_name(GetParam().entry, "hosts"), GetParam().copy);
}

// Accepted forms are ".hosts.talvo-" followed by 16 lowercase hex digits and ".tmp", or ".hosts."
// followed by two dot-separated numbers and ".tmp". Fewer digits, upper-case digits, a single
// number, another ending or another file's name are all rejected.
INSTANTIATE_TEST_SUITE_P(
    Table, CopyNames,
    testing::Values(CopyNameCase{"Random", ".hosts.talvo-0123456789abcdef.tmp", true},
                    CopyNameCase{"FormerProcessAndCounter", ".hosts.4242.0.tmp", true},
                    CopyNameCase{"TheFileItself", "hosts", false},
                    CopyNameCase{"AnotherFiles",
                                 ".hosts.old.talvo-"
                                 "0123456789abcdef.tmp",
                                 false},
                    CopyNameCase{"ShortRandomPart", ".hosts.talvo-0123.tmp", false},
                    CopyNameCase{"UpperCaseDigits", ".hosts.talvo-0123456789ABCDEF.tmp", false},
                    CopyNameCase{"NoCounter", ".hosts.4242.tmp", false},
                    CopyNameCase{"OtherEnd", ".hosts.talvo-0123456789abcdef.new", false}),
    test::CaseName());

// What stands at a log's name before a line is appended.
struct AppendCase {
  std::string name;
  // Prepares the log's name, given the log's path and the outside file a link may lead to.
  std::function<void(const fs::path& log, const fs::path& outside)> before;
  std::expected<void, int> appended;
  std::string log_after;  // what the name holds afterwards ("" when no file)
};

void PrintTo(const AppendCase& c, std::ostream* out) {
  *out << c.name;
}

class AppendTable : public testing::TestWithParam<AppendCase> {};

TEST_P(AppendTable, AddsTheLineToARegularFileOnly) {
  TempFolder folder;
  const fs::path log = folder / "startup.log";
  const fs::path outside = folder.write("outside", "kept");
  // Mask 0, so the mode of the log is exactly what append_to_file or the earlier write_file gave
  // it.
  const ScopedUmask mask(0);
  GetParam().before(log, outside);
  // A missing log is created and an existing one is extended. A link, even a dangling one, gives
  // ELOOP, and a FIFO with no reader gives ENXIO.
  EXPECT_EQ(append_to_file(log.c_str(), "line\n"), GetParam().appended);
  EXPECT_EQ(test::read_file(outside), "kept");
  EXPECT_FALSE(fs::exists(folder / "nowhere")) << "made through a link";
  if (GetParam().log_after.empty()) return;
  EXPECT_EQ(test::read_file(log), GetParam().log_after);
  // A log created by append_to_file is 0600. The Existing case keeps the 0644 that write_file gave
  // it.
  EXPECT_EQ(mode_of(log), GetParam().name == "Missing" ? 0600u : 0644u);
}

INSTANTIATE_TEST_SUITE_P(
    AppendToFile, AppendTable,
    testing::Values(AppendCase{"Missing", [](const fs::path&, const fs::path&) {}, {}, "line\n"},
                    AppendCase{"Existing",
                               [](const fs::path& log, const fs::path&) {
                                 // On failure, ASSERT_TRUE returns only from this lambda. The test
                                 // body then goes on and fails its own checks.
                                 ASSERT_TRUE(write_file(log, "first\n", {.mode = 0644}));
                               },
                               {},
                               "first\nline\n"},
                    AppendCase{"LinkToAFile",
                               [](const fs::path& log, const fs::path& outside) {
                                 fs::create_symlink(outside, log);
                               },
                               std::unexpected(ELOOP), ""},
                    AppendCase{"DanglingLink",
                               [](const fs::path& log, const fs::path& outside) {
                                 // Following this link would create "nowhere" beside the outside
                                 // file, which the test checks never happens.
                                 fs::create_symlink(outside.parent_path() / "nowhere", log);
                               },
                               std::unexpected(ELOOP), ""},
                    AppendCase{"Fifo",
                               [](const fs::path& log, const fs::path&) {
                                 // A FIFO with no reader: ENXIO is the error for opening it for
                                 // writing without blocking, so the append must not wait.
                                 ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
                               },
                               std::unexpected(ENXIO), ""}),
    test::CaseName());

}  // namespace
}  // namespace talvo::platform
