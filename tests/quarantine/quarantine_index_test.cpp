/*
 * Tests how the quarantine index file is written, read, recovered and guarded. The QuarantineIndex
 * fixture adds kept_aside, which reads back every undecodable index that a change moved to a name
 * starting with index.json.unreadable-. The cases check the pretty JSON form byte for byte, which
 * of two entries sharing one id a restore takes, what a second add builds on when another writer
 * changed the file in between, and that hand-edited entries with bad ids, stored names or restore
 * targets are refused without touching any file.
 */
#include "quarantine/quarantine_index.h"

#include <fstream>

#include <gtest/gtest.h>

#include "kit/case_name.h"
#include "quarantine/quarantine_store.h"
#include "quarantine_fixture.h"

namespace talvo {
namespace {

using test::read_file;

class QuarantineIndex : public test::QuarantineTest {
 protected:
  // Returns the contents of the set-aside files, not their names, in directory order; callers only
  // compare lists of zero or one item.
  std::vector<std::string> kept_aside() const {
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(vault())) {
      const std::string name = item.path().filename().string();
      if (name.starts_with("index.json.unreadable-")) names.push_back(read_file(item.path()));
    }
    return names;
  }
};

TEST_F(QuarantineIndex, IsWrittenInThePrettyForm) {
  const QuarantineEntry entry = quarantined("a.txt", "content");
  EXPECT_EQ(read_file(index_file()), to_pretty_json(quarantine_index_to_json({entry})));
  // The pretty form indents by two spaces and writes "id" as the first key of each entry.
  EXPECT_TRUE(read_file(index_file()).starts_with("[\n  {\n    \"id\": \""));
}

// Entries put before those saved last are written out alone; the file must
// read the same as the whole list written out, whatever the entries hold.
TEST_F(QuarantineIndex, NewEntriesFirstGiveTheBytesOfTheWholeListWrittenOut) {
  std::vector<QuarantineEntry> entries = {quarantined("a.txt", "content")};
  QuarantineEntry odd = entries.front();
  odd.id = "00000000000000ff";
  odd.stored = odd.id + ".qbin";
  // The text path and its raw bytes differ and both hold quotes, a newline and a tab, so escaping
  // must give the same bytes on every save.
  odd.original_path = "/home/u/Documents/\xef\xbf\xbd \"guillemets\"\n\ttab.exe";
  odd.original_path_bytes = "/home/u/Documents/\xff \"guillemets\"\n\ttab.exe";
  odd.file_name = "été\\nom.exe";
  odd.threat = "Menace « test »";
  // The first pass puts one copy in front (two entries), the second three more (five entries), so
  // the saves build on earlier bytes while the list holds duplicate ids.
  for (const std::size_t added : {1u, 3u}) {
    for (std::size_t i = 0; i < added; ++i) entries.insert(entries.begin(), odd);
    ASSERT_TRUE(quarantine_save_index(entries));
    EXPECT_EQ(read_file(index_file()), to_pretty_json(quarantine_index_to_json(entries)))
        << added << " added";
  }
  // Loading gives back all five entries, duplicates included, in the order saved.
  EXPECT_EQ(quarantine_load_index(), entries);
}

TEST_F(QuarantineIndex, AnUndecodableIndexIsKeptAsideByTheNextChange) {
  std::filesystem::create_directories(vault());
  // A truncated JSON array that cannot be decoded.
  std::ofstream(index_file()) << R"([{"id": "truncated)";
  // Reading a bad index yields no entries, a restore finds nothing, and neither moves the file
  // aside.
  EXPECT_TRUE(quarantine_load_index().empty());
  EXPECT_EQ(test::error_of(quarantine_restore_entry("0123456789abcdef")), "Entrée introuvable");
  EXPECT_TRUE(kept_aside().empty());

  // The add is the first change, so it sets the bad bytes aside and writes a fresh index holding
  // only the new entry.
  const QuarantineEntry entry = quarantined("a.txt", "content");
  EXPECT_EQ(quarantine_load_index(), std::vector{entry});
  EXPECT_EQ(kept_aside(), std::vector<std::string>{R"([{"id": "truncated)"});
}

TEST_F(QuarantineIndex, TheFirstOfTwoEntriesWithOneIdIsRestored) {
  const QuarantineEntry older = quarantined("older.txt", "older");
  const QuarantineEntry newer = quarantined("newer.txt", "newer");
  QuarantineEntry twin = older;
  twin.id = newer.id;
  twin.stored = newer.stored;
  // twin carries newer's id and stored name but older's path; it comes second, so newer is the
  // first match.
  quarantine_save_index({newer, twin});
  EXPECT_EQ(quarantine_restore_entry(newer.id), newer.original_path);
  EXPECT_EQ(read_file(newer.original_path), "newer");
  // Only the first match is removed; twin stays even though its stored name was the blob just
  // restored.
  EXPECT_EQ(quarantine_load_index(), std::vector{twin});
}

// What another writer left in the index between two adds of this process is
// what the second add builds on.
enum class LeftBetween { other_entry, nothing, same_bytes };

struct ChangedBetweenCase {
  std::string name;
  LeftBetween left;
  std::vector<std::string> after;  // the threats after the second add, newest first
};

void PrintTo(const ChangedBetweenCase& c, std::ostream* out) {
  *out << c.name;
}

class IndexChangedBetweenAdds : public test::QuarantineTest,
                                public testing::WithParamInterface<ChangedBetweenCase> {};

// The second add must read the index as it now stands on disk, not the list this process last saw.
TEST_P(IndexChangedBetweenAdds, TheSecondAddKeepsWhatTheOtherWriterLeft) {
  const ChangedBetweenCase& c = GetParam();
  QuarantineEntry first = quarantined("a.txt", "premier");
  // Taken right after the first add, so same_bytes writes back identical bytes.
  const std::string first_text = read_file(index_file());
  switch (c.left) {
    case LeftBetween::other_entry:
      first.threat = "Autre.Menace";
      // Same id and stored name, only the threat differs, so the expected list shows which copy
      // the second add kept.
      std::ofstream(index_file()) << to_pretty_json(quarantine_index_to_json({first}));
      break;
    case LeftBetween::nothing:
      std::filesystem::remove(index_file());
      break;
    case LeftBetween::same_bytes:
      std::ofstream(index_file()) << first_text;
      break;
  }
  ASSERT_TRUE(quarantine_add(user_file("b.txt", "second"), "Second.Menace", "Critique"));

  std::vector<std::string> threats;
  for (const QuarantineEntry& entry : quarantine_load_index()) threats.push_back(entry.threat);
  EXPECT_EQ(threats, c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Table, IndexChangedBetweenAdds,
    testing::Values(
        ChangedBetweenCase{
            "OtherEntry", LeftBetween::other_entry, {"Second.Menace", "Autre.Menace"}},
        ChangedBetweenCase{"Removed", LeftBetween::nothing, {"Second.Menace"}},
        ChangedBetweenCase{"SameBytes", LeftBetween::same_bytes, {"Second.Menace", "EICAR-Test"}}),
    test::CaseName());

// Hand-edited entries that try to reach files outside the quarantine folder.
struct HostileCase {
  std::string name;
  std::string id;
  std::string stored;  // "{victim}" and "{real}" stand for a user file and the real blob
};

void PrintTo(const HostileCase& c, std::ostream* out) {
  *out << c.name;
}

class HostileEntry : public test::QuarantineTest, public testing::WithParamInterface<HostileCase> {
 protected:
  // Replaces only the first occurrence of each marker, e.g. "{real}" becomes the stored name of
  // the real blob.
  std::string expand(std::string text, const QuarantineEntry& real) const {
    const auto replace = [&text](std::string_view marker, const std::string& value) {
      if (const auto at = text.find(marker); at != std::string::npos) {
        text.replace(at, marker.size(), value);
      }
    };
    replace("{victim}", (files() / "victim.txt").string());
    replace("{real}", real.stored);
    return text;
  }
};

TEST_P(HostileEntry, TouchesNoFile) {
  // The real entry and its blob are what a hostile entry might try to reach or remove.
  const QuarantineEntry real = quarantined("real.txt", "real");
  user_file("victim.txt", "victim");
  // x and x.qbin sit in the data folder, one level above the vault, where "../x" and "../x.qbin"
  // would lead.
  std::ofstream(data() / "x") << "beside the quarantine folder";
  std::ofstream(data() / "x.qbin") << "beside the quarantine folder";
  QuarantineEntry hostile = real;
  hostile.id = expand(GetParam().id, real);
  hostile.stored = expand(GetParam().stored, real);
  // Restoring through the hostile entry would overwrite the victim file.
  hostile.original_path = (files() / "victim.txt").string();
  quarantine_save_index({hostile, real});
  // Snapshot of the victim, x, x.qbin and the key file, taken before any operation.
  const auto outside = files_outside_vault();
  const std::string real_blob = read_file(blob_of(real));

  // Each case breaks one of these: the id is sixteen lowercase hex digits, and the stored name is
  // that id followed by .qbin; in every case the entry is reported as not found.
  EXPECT_EQ(test::error_of(quarantine_restore_entry(hostile.id)), "Entrée introuvable");
  EXPECT_EQ(test::error_of(quarantine_delete_entry(hostile.id)), "Entrée introuvable");
  // Refused entries are left in the index as they were.
  EXPECT_EQ(quarantine_load_index(), (std::vector{hostile, real}));
  EXPECT_EQ(files_outside_vault(), outside);
  EXPECT_EQ(read_file(blob_of(real)), real_blob);

  // The real entry leaves the index, so the only entry left is the hostile one.
  quarantine_save_index({hostile});
  quarantine_clear_all();
  EXPECT_EQ(read_file(index_file()), "[]");
  EXPECT_EQ(files_outside_vault(), outside);
  // No entry that may steer files names the real blob now: clear drops it as
  // it drops every blob named by none, and nothing else.
  EXPECT_TRUE(blob_names().empty());
}

INSTANTIATE_TEST_SUITE_P(
    QuarantineIndex, HostileEntry,
    testing::Values(HostileCase{"StoredClimbsOut", "0123456789abcdef", "../x"},
                    HostileCase{"StoredIsAbsolute", "0123456789abcdef", "{victim}"},
                    HostileCase{"StoredNamesAnotherBlob", "0123456789abcdef", "{real}"},
                    HostileCase{"IdClimbsOut", "../x", "../x.qbin"},
                    HostileCase{"IdUpperCase", "0123456789ABCDEF", "0123456789ABCDEF.qbin"},
                    HostileCase{"IdTooShort", "0123456789abcde", "0123456789abcde.qbin"},
                    HostileCase{"EmptyId", "", ".qbin"}),
    test::CaseName());

TEST_F(QuarantineIndex, ARestoreTargetMustBeAbsoluteAndMatchItsText) {
  const QuarantineEntry entry = quarantined("a.txt", "content");
  QuarantineEntry relative = entry;
  relative.original_path = "a.txt";
  QuarantineEntry disagreeing = entry;
  disagreeing.original_path_bytes = (files() / "b\xff.txt").string();
  // Each edited entry is saved alone and refused with EINVAL; neither the entry nor its blob is
  // dropped.
  for (const QuarantineEntry& edited : {relative, disagreeing}) {
    quarantine_save_index({edited});
    EXPECT_EQ(test::error_of(quarantine_restore_entry(edited.id)),
              "Restauration impossible : Argument invalide (os error 22)");
    EXPECT_EQ(quarantine_load_index(), std::vector{edited});
    EXPECT_TRUE(std::filesystem::exists(blob_of(edited)));
  }
  // The quarantined a.txt was moved away, so no restore may have written anything under files.
  EXPECT_TRUE(std::filesystem::is_empty(files()));
}

}  // namespace
}  // namespace talvo
