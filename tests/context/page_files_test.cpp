/*
 * Tests the build-time steps that turn page folders into the embedded table. collect_page_files
 * merges several root folders into one path-sorted list. apply_content_hashed_names renames
 * unhashed bundle files after their content hash and rewrites the page's references to them.
 * check_page_set refuses a set the server could not serve correctly. build_perfect_hash places
 * every key in its own slot so that AssetTable::find resolves it at run time.
 */
#include "page_files.h"

#include <gtest/gtest.h>

#include "context/embedded_asset.h"
#include "kit/case_name.h"
#include "kit/temp_folder.h"
#include "perfect_hash_builder.h"

namespace talvo::codegen {
namespace {

// References both bundle files with exactly the tag forms that the renaming has to find and
// rewrite.
const char* const kPage =
    R"(<script type="module" crossorigin src="/assets/index.js"></script>)"
    R"(<link rel="stylesheet" crossorigin href="/assets/index-Bxkc7uw2.css">)";

// Gives one unhashed script, one already-hashed style sheet, the favicon, the page and a sound.
// Index 3 is the page, and one test overwrites files[3] by position, so the order matters.
std::vector<PageFile> page_set() {
  return {{"/assets/index-Bxkc7uw2.css", "body{}"},
          {"/assets/index.js", "console.log(1)"},
          {"/favicon.svg", "<svg/>"},
          {"/index.html", kPage},
          {"/sounds/error.wav", "RIFF"}};
}

// A linear search is enough for five files; it returns null when the path is absent.
const PageFile* find(const std::vector<PageFile>& files, std::string_view path) {
  for (const PageFile& file : files) {
    if (file.path == path) return &file;
  }
  return nullptr;
}

struct HashNameCase {
  const char* name;
  const char* file_name;
  bool hashed;
};

void PrintTo(const HashNameCase& c, std::ostream* out) {
  *out << c.name;
}

class ContentHashName : public testing::TestWithParam<HashNameCase> {};

TEST_P(ContentHashName, IsADashAndEightHashCharacters) {
  EXPECT_EQ(has_content_hash(GetParam().file_name), GetParam().hashed);
}

// The hash is the last eight characters before the extension, preceded by a dash and a non-empty
// stem. "index-a_b-c0Z9" passes because its last eight characters are all allowed, while
// "-CjlYFmRN" fails for having nothing before the dash.
INSTANTIATE_TEST_SUITE_P(
    Table, ContentHashName,
    testing::Values(HashNameCase{"bundler_script", "index-CjlYFmRN.js", true},
                    HashNameCase{"bundler_style", "index-Bxkc7uw2.css", true},
                    HashNameCase{"with_underscore_and_dash", "index-a_b-c0Z9.js", true},
                    HashNameCase{"plain", "index.js", false},
                    HashNameCase{"seven_characters", "index-CjlYFmR.js", false},
                    HashNameCase{"no_dash", "indexxCjlYFmRN.js", false},
                    HashNameCase{"bad_character", "index-Cjl.FmRN.js", false},
                    HashNameCase{"hash_only", "-CjlYFmRN.js", false}),
    test::CaseName());

TEST(ContentHash, IsEightNameSafeCharactersThatFollowTheBytes) {
  const std::string hash = content_hash("console.log(1)");
  EXPECT_EQ(hash.size(), 8u);
  EXPECT_TRUE(has_content_hash("x-" + hash + ".js")) << hash;
  // The same bytes give the same hash, and one changed character changes it.
  EXPECT_EQ(content_hash("console.log(1)"), hash);
  EXPECT_NE(content_hash("console.log(2)"), hash);
}

TEST(HashedNames, RenameOnlyUnhashedPartsAndRewriteThePage) {
  std::vector<PageFile> files = page_set();
  // Only /assets/index.js lacks a hash, so it is the only file renamed. The page text is rewritten
  // to the new name, while the style link stays byte for byte.
  ASSERT_TRUE(apply_content_hashed_names(files));
  const std::string script = "/assets/index-" + content_hash("console.log(1)") + ".js";
  ASSERT_NE(find(files, script), nullptr);
  EXPECT_EQ(find(files, "/assets/index.js"), nullptr);
  EXPECT_NE(find(files, "/assets/index-Bxkc7uw2.css"), nullptr);
  EXPECT_EQ(find(files, "/index.html")->bytes,
            R"(<script type="module" crossorigin src=")" + script + R"("></script>)" +
                R"(<link rel="stylesheet" crossorigin href="/assets/index-Bxkc7uw2.css">)");
  // The renamed set must also pass the serving checks.
  EXPECT_TRUE(check_page_set(files));
}

TEST(HashedNames, AnUnnamedScriptIsABuildError) {
  std::vector<PageFile> files = page_set();
  // The page no longer mentions the script, so no reference can be updated and the step fails,
  // naming both the page and the script.
  files[3].bytes = "<div id=\"root\"></div>";
  const auto named = apply_content_hashed_names(files);
  ASSERT_FALSE(named);
  EXPECT_EQ(named.error(), "index.html does not name /assets/index.js");
}

TEST(PageSet, RefusesWhatCannotBeServedRight) {
  auto without = [](std::string_view path) {
    std::vector<PageFile> files = page_set();
    std::erase_if(files, [&](const PageFile& f) { return f.path == path; });
    return files;
  };
  std::vector<PageFile> extra_script = page_set();
  extra_script.push_back({"/assets/other.js", ""});
  std::vector<PageFile> unknown = page_set();
  unknown.push_back({"/robots.txt", ""});

  // Each broken set yields its own message. Removing the style sheet and adding a second script
  // give the same message, and an unknown extension fails because no content type can be chosen
  // for it.
  EXPECT_EQ(check_page_set(without("/index.html")).error(), "the page folder has no index.html");
  EXPECT_EQ(check_page_set(without("/favicon.svg")).error(), "the page folder has no favicon.svg");
  EXPECT_EQ(check_page_set(without("/assets/index-Bxkc7uw2.css")).error(),
            "the page must have exactly one script and one style sheet");
  EXPECT_EQ(check_page_set(extra_script).error(),
            "the page must have exactly one script and one style sheet");
  EXPECT_EQ(check_page_set(unknown).error(), "no content type for /robots.txt");
}

TEST(CollectPageFiles, MergesRootsSkipsHiddenFilesAndRefusesTwins) {
  const test::TempFolder page;
  const test::TempFolder sounds;
  page.write("index.html", "<p>");
  page.write("assets/index.js", "js");
  // A file inside a hidden folder and a hidden file at the top are both skipped, as the count of
  // three shows.
  page.write(".cache/x.js", "hidden");
  page.write(".keep", "");
  sounds.write("sounds/error.wav", "RIFF");

  // Two roots merge into one list of paths relative to their own root, each with a leading slash.
  const std::filesystem::path roots[] = {page.path(), sounds.path()};
  const auto files = collect_page_files(roots);
  ASSERT_TRUE(files) << files.error();
  // The list is sorted by path across both roots, so the sound from the second root comes last.
  ASSERT_EQ(files->size(), 3u);
  EXPECT_EQ((*files)[0].path, "/assets/index.js");
  EXPECT_EQ((*files)[1].path, "/index.html");
  EXPECT_EQ((*files)[1].bytes, "<p>");
  EXPECT_EQ((*files)[2].path, "/sounds/error.wav");

  const std::filesystem::path twice[] = {page.path(), page.path()};
  // Passing the same root twice makes every file appear twice, and the first duplicate in path
  // order is reported.
  EXPECT_EQ(collect_page_files(twice).error(), "two files named /assets/index.js");

  const std::filesystem::path missing[] = {page / "missing"};
  // A root that does not exist is an error, not an empty result.
  EXPECT_FALSE(collect_page_files(missing));
}

TEST(PerfectHash, EveryKeyLandsInItsOwnSlotForTheRunTimeLookup) {
  // There is one displacement per five keys, rounded up: 1 key gives 1, 12 give 3, 13 give (13 +
  // 4) / 5 = 3, and 200 give 40.
  for (const std::size_t count : {1u, 2u, 12u, 13u, 200u}) {
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < count; ++i) keys.push_back("/file" + std::to_string(i) + ".js");
    const auto hash = build_perfect_hash(keys);
    ASSERT_TRUE(hash) << count;
    EXPECT_EQ(hash->displacements.size(), (count + 4) / 5);

    std::vector<std::string> slot_paths;
    // slots gives, for each slot, the index of the key placed there. Rows are built in slot order
    // so the table can be probed with the returned key and displacements.
    for (const std::size_t index : hash->slots) slot_paths.push_back(keys[index]);
    std::vector<EmbeddedAsset> rows;
    // Rows carry no bytes, because lookup needs only the path.
    for (const std::string& path : slot_paths) rows.push_back({path, {}});
    const AssetTable table{rows, hash->key, hash->displacements};
    for (const std::string& key : keys) {
      const EmbeddedAsset* row = table.find(key);
      ASSERT_NE(row, nullptr) << key;
      EXPECT_EQ(row->path, key);
    }
    // A key outside the set must not be returned, so find has to confirm the path of the row it
    // reaches.
    EXPECT_EQ(table.find("/file.js"), nullptr);
  }
}

TEST(PerfectHash, RefusesDuplicateKeys) {
  const std::string keys[] = {"/a", "/b", "/a"};
  // Two identical keys would always hash alike and could never get distinct slots, so the builder
  // refuses them.
  EXPECT_EQ(build_perfect_hash(keys).error(), "duplicate keys");
}

}  // namespace
}  // namespace talvo::codegen
