// The one folder listing, the one link reader, the one reader relative to an
// open folder and the one listing of process ids, on fixture folders and on
// this machine's /proc.

#include "platform/files/folder_listing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/temp_folder.h"
#include "platform/files/file_read.h"
#include "platform/files/link_target.h"
#include "platform/proc/process_ids.h"

namespace talvo::platform {
namespace {

namespace fs = std::filesystem;

// Orders entries by name, so the comparison ignores the order in which the listing returns them.
std::vector<FolderEntry> sorted(std::vector<FolderEntry> entries) {
  std::ranges::sort(entries, {}, &FolderEntry::name);
  return entries;
}

// Each entry's kind is that of the entry itself. Links, whether dangling or pointing to a folder,
// come back as link, and a named pipe comes back as other.
TEST(FolderListing, NamesEachEntryWithWhatItIsItself) {
  const test::TempFolder folder;
  folder.write("file.txt", "x");
  fs::create_directory(folder / "sub");
  fs::create_directory_symlink(folder / "sub", folder / "link-to-folder");
  fs::create_symlink(folder / "missing", folder / "dangling");
  ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
  // A name holding a tab, a carriage return, a space and a byte outside ASCII checks that names
  // come back byte for byte.
  const std::string odd_name = "a\tb\rc d\xff";
  folder.write(odd_name, "x");

  const auto listed = list_folder(folder.path());
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_EQ(sorted(*listed), (std::vector<FolderEntry>{{odd_name, EntryKind::file},
                                                       {"dangling", EntryKind::link},
                                                       {"file.txt", EntryKind::file},
                                                       {"link-to-folder", EntryKind::link},
                                                       {"pipe", EntryKind::other},
                                                       {"sub", EntryKind::folder}}));
}

TEST(FolderListing, TellsWhyAFolderCannotBeListed) {
  const test::TempFolder folder;
  const fs::path file = folder.write("file.txt", "x");
  struct Case {
    fs::path path;
    int error;
  };
  // A missing path and a path to a file each fail with their own errno, not with an empty listing.
  for (const Case& c : {Case{folder / "missing", ENOENT}, Case{file, ENOTDIR}}) {
    const auto listed = list_folder(c.path);
    ASSERT_FALSE(listed) << c.path;
    EXPECT_EQ(listed.error(), c.error) << c.path;
  }
  // A descriptor that is no folder fails at its first step, not as an empty folder.
  FolderListing of_a_file{Descriptor(::open(file.c_str(), O_RDONLY | O_CLOEXEC))};
  const auto first = of_a_file.next();
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error(), ENOTDIR);
}

TEST(FolderListing, NamesEndInANulByteAndTheHandleReachesThem) {
  const test::TempFolder folder;
  folder.write("inside.txt", "contenu");
  // AT_FDCWD with an absolute path opens the folder itself, and handle() is then the open folder
  // that entry names are relative to.
  auto listing = open_listing(AT_FDCWD, folder.path().c_str());
  ASSERT_TRUE(listing);
  const auto entry = listing->next();
  ASSERT_TRUE(entry && *entry);
  // The name view is followed by a nul byte, so its data can go straight to a C call such as
  // read_file_at below.
  EXPECT_EQ((*entry)->name.data()[(*entry)->name.size()], '\0');
  const auto content = read_file_at(listing->handle(), (*entry)->name.data(), {.cap = 64});
  ASSERT_TRUE(content) << content.error().text;
  EXPECT_EQ(*content, "contenu");
  // A successful step that holds no entry marks the end of the listing.
  const auto end = listing->next();
  ASSERT_TRUE(end);
  EXPECT_FALSE(*end);
}

TEST(ReadFileAt, ReadsRelativeToTheFolderAndRefusesALinkWhenAsked) {
  const test::TempFolder folder;
  folder.write("data.txt", "0123456789");
  fs::create_symlink(folder / "data.txt", folder / "link.txt");
  const Descriptor handle(::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(handle.valid());
  struct Case {
    const char* name;
    ReadOptions options;
    int error;  // 0: read
  };
  // A cap equal to the file's size reads it, while one byte less fails with EFBIG. The link is
  // followed unless follow_links is false, which gives ELOOP.
  const Case cases[] = {
      {"data.txt", {.cap = 10}, 0},         {"data.txt", {.cap = 9}, EFBIG},
      {"link.txt", {.cap = 10}, 0},         {"link.txt", {.cap = 10, .follow_links = false}, ELOOP},
      {"missing.txt", {.cap = 10}, ENOENT},
  };
  for (const Case& c : cases) {
    const auto content = read_file_at(handle.get(), c.name, c.options);
    // A case error of 0 means the read must succeed and return all ten bytes.
    if (c.error == 0) {
      ASSERT_TRUE(content) << c.name << ": " << content.error().text;
      EXPECT_EQ(*content, "0123456789");
    } else {
      ASSERT_FALSE(content) << c.name;
      EXPECT_EQ(content.error().error_code, c.error) << c.name;
    }
  }
}

TEST(ReadLink, ReadsTargetsOfAnyLengthAsBytes) {
  const test::TempFolder folder;
  // Far past the reader's first buffer; the kernel keeps up to 4095 bytes.
  std::string long_target;
  while (long_target.size() < 4000) long_target += "dossier/";
  const std::string odd_target = "cible\tavec\nfin\xfe";
  fs::create_symlink(long_target, folder / "long");
  fs::create_symlink(odd_target, folder / "odd");
  const fs::path file = folder.write("file.txt", "x");

  EXPECT_EQ(read_link(folder / "long"), long_target);
  EXPECT_EQ(read_link(folder / "odd"), odd_target);
  const Descriptor handle(::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  EXPECT_EQ(read_link_at(handle.get(), "odd"), odd_target);
  // Failures come as std::unexpected of the errno: EINVAL for a path that is no link, ENOENT for a
  // missing one.
  EXPECT_EQ(read_link(file), std::unexpected(EINVAL)) << "not a link";
  EXPECT_EQ(read_link(folder / "missing"), std::unexpected(ENOENT));
  // /proc/self/exe is a link to the running program, and its target is an absolute path.
  EXPECT_EQ(read_link("/proc/self/exe")->front(), '/');
}

TEST(ProcessIds, OnlyFoldersNamedByAPlainDecimalId) {
  const test::TempFolder proc;
  // Only 1, 42 and 4194304 count: a leading zero, zero itself, a sign, trailing letters or a word
  // are all skipped.
  for (const char* folder : {"1", "42", "4194304", "007", "0", "12x", "self", "-3", "+5"}) {
    fs::create_directory(proc / folder);
  }
  // A file and a link named by digits are skipped as well, so only real folders count.
  proc.write("99", "a file, not a process");
  fs::create_directory_symlink(proc / "42", proc / "77");

  const auto ids = list_process_ids(proc.path());
  ASSERT_TRUE(ids);
  // Ids come back in ascending numeric order.
  EXPECT_EQ(*ids, (std::vector<std::uint32_t>{1, 42, 4194304}));
  EXPECT_EQ(list_process_ids(proc / "missing"), std::unexpected(ENOENT));
}

TEST(ProcessIds, ThisMachinesProcessesAndThreads) {
  const auto processes = list_process_ids("/proc");
  ASSERT_TRUE(processes);
  // binary_search relies on that order, and this process's id must be among the /proc folders.
  EXPECT_TRUE(std::ranges::binary_search(*processes, static_cast<std::uint32_t>(::getpid())));
  // /proc/self/task holds one folder per thread, so the same listing finds the calling thread's
  // id.
  const auto threads = list_process_ids("/proc/self/task");
  ASSERT_TRUE(threads);
  EXPECT_TRUE(std::ranges::binary_search(*threads, static_cast<std::uint32_t>(::gettid())));
}

}  // namespace
}  // namespace talvo::platform
