/*
 * Tests load_store and keep_store_file_aside, the file layer that the stores build on. load_store
 * reads a path and decodes it with the function it is given. It returns the value together with a
 * StoreFileState saying whether the file was missing, decoded or undecodable, and falls back to
 * the given default whenever decoding did not succeed. keep_store_file_aside renames a file beside
 * itself under a "<name>.unreadable-" prefix, so a bad store is kept rather than lost.
 */
#include "store/store_file.h"

#include <gtest/gtest.h>

#include "kit/case_name.h"
#include "kit/temp_folder.h"
#include "store/record_decoder.h"

namespace talvo {
namespace {

using test::read_file;
using test::TempFolder;

// Adapts read_u64 to the decoder signature load_store takes, so a file holding one unsigned JSON
// number decodes to that number.
std::expected<std::uint64_t, std::string> count_from_value(const Json& value) {
  return read_u64(value);
}

struct LoadCase {
  const char* name;
  std::optional<std::string> content;  // no file when absent
  std::uint64_t value;
  StoreFileState state;
};

void PrintTo(const LoadCase& c, std::ostream* out) {
  *out << c.name;
}

class LoadStore : public testing::TestWithParam<LoadCase> {};

TEST_P(LoadStore, TellsWhatItFound) {
  TempFolder folder;
  const std::filesystem::path path = folder / "store.json";
  if (GetParam().content) folder.write("store.json", *GetParam().content);
  // A default of 7 keeps the fallback apart from the decoded 42 in every row.
  const LoadedStore<std::uint64_t> loaded = load_store(path, count_from_value, std::uint64_t{7});
  EXPECT_EQ(loaded.value, GetParam().value);
  EXPECT_EQ(loaded.state, GetParam().state);
}

// Only an absent file counts as missing. An empty file, two numbers, a string, the byte_order_mark
// case and bytes that aren't UTF-8 are all undecodable, and each gets the default.
INSTANTIATE_TEST_SUITE_P(
    Table, LoadStore,
    testing::Values(LoadCase{"missing", std::nullopt, 7, StoreFileState::missing},
                    LoadCase{"decoded", "42", 42, StoreFileState::decoded},
                    LoadCase{"empty_file", "", 7, StoreFileState::undecodable},
                    LoadCase{"syntax_error", "4 2", 7, StoreFileState::undecodable},
                    LoadCase{"wrong_kind", "\"42\"", 7, StoreFileState::undecodable},
                    LoadCase{"byte_order_mark",
                             "\xEF\xBB\xBF"
                             "42",
                             7, StoreFileState::undecodable},
                    LoadCase{"not_utf8", "\"\xFF\"", 7, StoreFileState::undecodable}),
    test::CaseName());

TEST(LoadStoreFolder, FolderInThePlaceOfTheFileIsUndecodable) {
  TempFolder folder;
  std::filesystem::create_directories(folder / "store.json");
  // A directory at the store's path is undecodable, not missing, so it is never mistaken for a
  // fresh start.
  EXPECT_EQ(load_store(folder / "store.json", count_from_value, std::uint64_t{0}).state,
            StoreFileState::undecodable);
}

TEST(KeepStoreFileAside, RenamesBesideWithoutReplacingAnEarlierCopy) {
  TempFolder folder;
  const std::filesystem::path path = folder.write("store.json", "first");
  keep_store_file_aside(path);
  folder.write("store.json", "second");
  // This second call can come within the same second as the first. It must pick another name
  // rather than replace the first copy, so two entries are expected.
  keep_store_file_aside(path);

  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    names.push_back(entry.path().filename().string());
  }
  ASSERT_EQ(names.size(), 2u);
  EXPECT_FALSE(std::filesystem::exists(path));
  std::sort(names.begin(), names.end());
  // "store.json.unreadable-<seconds>" and, unless a second passed in between,
  // "store.json.unreadable-<seconds>-1".
  for (const std::string& name : names) {
    EXPECT_TRUE(name.starts_with("store.json.unreadable-")) << name;
    // Offset 22 is the length of "store.json.unreadable-". Everything after it must be digits or
    // hyphens, which covers both "<seconds>" and "<seconds>-1".
    EXPECT_TRUE(name.find_first_not_of("0123456789-", 22) == std::string::npos) << name;
  }
  std::vector<std::string> contents;
  for (const std::string& name : names) contents.push_back(read_file(folder / name));
  // The contents are sorted because the name order does not tell which copy came first.
  std::sort(contents.begin(), contents.end());
  EXPECT_EQ(contents, (std::vector<std::string>{"first", "second"}));
}

TEST(KeepStoreFileAside, LeavesAFolderInPlace) {
  TempFolder folder;
  std::filesystem::create_directories(folder / "store.json" / "inside");
  keep_store_file_aside(folder / "store.json");
  // A directory at the path is not renamed; its contents stay where they were.
  EXPECT_TRUE(std::filesystem::is_directory(folder / "store.json" / "inside"));
}

}  // namespace
}  // namespace talvo
