/*
 * Tests the settings store end to end. They cover the fixed text that settings_to_json and the
 * writers produce, and how settings_from_value and settings_load read objects, older arrays and
 * broken files. They also cover how settings_save refuses bad choice values and overlong
 * exclusions, cleans the exclusion list, writes through a temporary file and a rename, keeps an
 * unreadable file aside, and replaces the process copy that settings_get and is_excluded answer
 * from. Cases built on DataFolderTest place files with write() and list the folder with names(),
 * which after a save should hold only settings.json and settings.lock.
 */
#include "store/settings.h"

#include <atomic>
#include <cerrno>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "data_folder_fixture.h"
#include "kit/case_name.h"
#include "kit/failing_write_steps.h"
#include "store/strict_reader.h"

// The process-wide copy is loaded once per process. The SettingsLoad cases that
// call settings_get or is_excluded need a first use; ctest runs every case in a
// process of its own.

namespace talvo {
namespace {

using test::DataFolderTable;
using test::DataFolderTest;
using test::read_file;

// The default record as settings_save writes it: keys in field order, a two-space indent, [] for
// the empty list, thirteen lines and no final line break.
constexpr std::string_view kDefaultFile = R"({
  "minimize_to_tray": true,
  "notifications": true,
  "auto_update": true,
  "anonymous_stats": false,
  "scan_priority": "normal",
  "update_frequency": "daily",
  "scan_archives": true,
  "scan_email": true,
  "heuristic": true,
  "quarantine_retention_days": 30,
  "exclusions": []
})";

// Returns the defaults with only the exclusion list replaced, which is the common starting point
// of the save cases.
Settings with_exclusions(std::vector<std::string> exclusions) {
  Settings settings = settings_default();
  settings.exclusions = std::move(exclusions);
  return settings;
}

// The compact form follows the same field order; its literal is split only to fit the line width.
TEST(SettingsForm, DefaultsInFieldOrder) {
  EXPECT_EQ(to_pretty_json(settings_to_json(settings_default())), kDefaultFile);
  EXPECT_EQ(to_compact_json(settings_to_json(settings_default())),
            R"({"minimize_to_tray":true,"notifications":true,"auto_update":true,)"
            R"("anonymous_stats":false,"scan_priority":"normal","update_frequency":"daily",)"
            R"("scan_archives":true,"scan_email":true,"heuristic":true,)"
            R"("quarantine_retention_days":30,"exclusions":[]})");
}

// 4294967295, the largest u32, is accepted as it is, and "extra" is skipped. The five-element
// array fills the first five fields in order: minimize_to_tray false and anonymous_stats true
// differ from the defaults, notifications and auto_update repeat them, and scan_priority becomes
// "low".
TEST(SettingsFromValue, MissingFieldsTakeDefaultsAndUnknownKeysAreSkipped) {
  const auto from_object = settings_from_value(
      Json::parse(R"({"heuristic":false,"quarantine_retention_days":4294967295,"extra":1})"));
  ASSERT_TRUE(from_object);
  Settings expected = settings_default();
  expected.heuristic = false;
  expected.quarantine_retention_days = 4294967295u;
  EXPECT_EQ(*from_object, expected);

  const auto from_array = settings_from_value(Json::parse(R"([false,true,true,true,"low"])"));
  ASSERT_TRUE(from_array);
  expected = settings_default();
  expected.minimize_to_tray = false;
  expected.anonymous_stats = true;
  expected.scan_priority = "low";
  EXPECT_EQ(*from_array, expected);
}

struct ValueErrorCase {
  const char* name;
  const char* json;
  const char* error;
};

void PrintTo(const ValueErrorCase& c, std::ostream* out) {
  *out << c.name;
}

class SettingsFromValueErrors : public testing::TestWithParam<ValueErrorCase> {};

// settings_from_value returns the decoder's text unchanged. In first_mismatch_wins only heuristic
// is named, so decoding stops at the first bad field in the object's order. Twelve elements are
// one more than the eleven fields, and a scalar at the top is refused as a struct.
TEST_P(SettingsFromValueErrors, AnswerTheReadersText) {
  const auto decoded = settings_from_value(Json::parse(GetParam().json));
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SettingsFromValueErrors,
    testing::Values(
        ValueErrorCase{"text_for_bool", R"({"notifications":"yes"})",
                       R"(invalid type: string "yes", expected a boolean)"},
        ValueErrorCase{"number_for_text", R"({"scan_priority":1})",
                       "invalid type: integer `1`, expected a string"},
        ValueErrorCase{"negative_days", R"({"quarantine_retention_days":-1})",
                       "invalid value: integer `-1`, expected u32"},
        ValueErrorCase{"days_beyond_u32", R"({"quarantine_retention_days":4294967296})",
                       "invalid value: integer `4294967296`, expected u32"},
        ValueErrorCase{"fraction_days", R"({"quarantine_retention_days":2.5})",
                       "invalid type: floating point `2.5`, expected u32"},
        ValueErrorCase{"text_for_list", R"({"exclusions":"/tmp"})",
                       R"(invalid type: string "/tmp", expected a sequence)"},
        ValueErrorCase{"number_in_list", R"({"exclusions":["/tmp",2]})",
                       "invalid type: integer `2`, expected a string"},
        ValueErrorCase{"first_mismatch_wins", R"({"heuristic":0,"scan_email":"x"})",
                       "invalid type: integer `0`, expected a boolean"},
        ValueErrorCase{"null", "null", "invalid type: null, expected struct Settings"},
        ValueErrorCase{"boolean", "true", "invalid type: boolean `true`, expected struct Settings"},
        ValueErrorCase{"string", R"("x")", R"(invalid type: string "x", expected struct Settings)"},
        ValueErrorCase{"twelve_elements", "[true,true,true,true,\"a\",\"b\",1,1,1,1,[],0]",
                       "invalid length 12, expected fewer elements in array"}),
    test::CaseName());

class SettingsLoad : public DataFolderTest {};

// A missing settings.json is not a failure: the load answers with the defaults.
TEST_F(SettingsLoad, MissingFileGivesDefaults) {
  EXPECT_EQ(settings_load(), settings_default());
}

// Only the keys present in the file change anything; the rest come from settings_default, and the
// check runs on settings_load itself with no save.
TEST_F(SettingsLoad, MissingKeyTakesItsDefault) {
  write("settings.json", R"({"notifications":false,"quarantine_retention_days":0,
                             "exclusions":[" /a/ "]})");
  Settings expected = settings_default();
  expected.notifications = false;
  expected.quarantine_retention_days = 1;  // 0 is applied, and shown, as 1
  expected.exclusions = {" /a/ "};         // cleaned only by a save
  EXPECT_EQ(settings_load(), expected);
}

// Each text makes the whole load fall back to the defaults, which also drops the valid
// heuristic:false. The texts are a wrong type, a byte order mark before {}, a repeated key, a
// cut-off object and a byte that is not UTF-8.
TEST_F(SettingsLoad, WrongTypeOrBrokenFileGivesDefaults) {
  for (const char* text : {R"({"notifications":"yes","heuristic":false})", "\xEF\xBB\xBF{}",
                           R"({"heuristic":false,"heuristic":false})", "{", "\xFF"}) {
    write("settings.json", text);
    EXPECT_EQ(settings_load(), settings_default()) << text;
  }
}

// settings_get reads the file on its first call and keeps that copy, and is_excluded answers from
// the same copy. The second write changes only the file, so the priority stays "high".
TEST_F(SettingsLoad, FirstUseLoadsTheFileOnceForTheProcess) {
  write("settings.json", R"({"scan_priority":"high","exclusions":["/data"]})");
  EXPECT_EQ(settings_get().scan_priority, "high");
  EXPECT_TRUE(is_excluded("/data/file"));
  write("settings.json", R"({"scan_priority":"low"})");
  EXPECT_EQ(settings_get().scan_priority, "high");
}

// A list read from the file has not been through the save's cleaning, so the empty entry reaches
// is_excluded, and it must not be taken as a prefix of every path.
TEST_F(SettingsLoad, EmptyExclusionFromTheFileCoversNothing) {
  write("settings.json", R"({"exclusions":[""]})");
  EXPECT_FALSE(is_excluded("/etc/hosts"));
}

class SettingsSave : public DataFolderTest {};

// After a save, the returned record, settings_get and the file all agree. The file holds exactly
// the pretty text of settings_to_json, and only the file and settings.lock remain.
TEST_F(SettingsSave, StoresAnswersAndReplacesTheProcessCopy) {
  Settings settings = settings_default();
  settings.scan_priority = "high";
  settings.update_frequency = "monthly";
  settings.quarantine_retention_days = 400;
  settings.exclusions = {"/data"};
  const auto saved = settings_save(settings);
  ASSERT_TRUE(saved);
  EXPECT_EQ(*saved, settings);
  EXPECT_EQ(settings_get(), settings);
  EXPECT_EQ(read_file(file("settings.json")), to_pretty_json(settings_to_json(settings)));
  EXPECT_EQ(names(), (std::vector<std::string>{"settings.json", "settings.lock"}));
}

TEST_F(SettingsSave, DefaultRecordIsThirteenLines) {
  ASSERT_TRUE(settings_save(settings_default()));
  EXPECT_EQ(read_file(file("settings.json")), kDefaultFile);
}

// 0 is raised to 1 before storing, so the returned record, the process copy and a fresh load all
// read 1.
TEST_F(SettingsSave, DayCountZeroBecomesOne) {
  Settings settings = settings_default();
  settings.quarantine_retention_days = 0;
  const auto saved = settings_save(settings);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->quarantine_retention_days, 1u);
  EXPECT_EQ(settings_get().quarantine_retention_days, 1u);
  EXPECT_EQ(settings_load().quarantine_retention_days, 1u);
}

// The load falls back to the defaults but leaves the broken file in place. The next save moves it
// aside under a name starting with settings.json.unreadable- and keeps its text. The suffix is not
// fixed, so only the prefix, the content and its place between the new file and the lock are
// checked.
TEST_F(SettingsSave, UnreadableFileIsKeptAside) {
  const std::string broken = R"({"notifications":"yes"})";
  write("settings.json", broken);
  EXPECT_EQ(settings_load(), settings_default());
  ASSERT_TRUE(settings_save(settings_default()));

  const std::vector<std::string> found = names();
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0], "settings.json");
  EXPECT_TRUE(found[1].starts_with("settings.json.unreadable-")) << found[1];
  EXPECT_EQ(found[2], "settings.lock");
  EXPECT_EQ(read_file(file(found[1])), broken);
  EXPECT_EQ(read_file(file("settings.json")), kDefaultFile);
}

// ScopedWriteFailure makes the flush step fail with ENOSPC while it lives. The error joins a
// prefix for the failed write with the system message and its number. The earlier file and the
// process copy are both kept, and no temporary file is left.
TEST_F(SettingsSave, UnwritableTemporaryFileIsReported) {
  ASSERT_TRUE(settings_save(with_exclusions({"/before"})));
  {
    const test::ScopedWriteFailure full_disk(test::WriteStep::flush, ENOSPC);
    const auto saved = settings_save(with_exclusions({"/after"}));
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(),
              "Écriture impossible : Plus de place sur le périphérique (os error 28)");
  }
  EXPECT_EQ(settings_get().exclusions, std::vector<std::string>{"/before"});
  EXPECT_EQ(settings_load().exclusions, std::vector<std::string>{"/before"});
  EXPECT_EQ(names(), (std::vector<std::string>{"settings.json", "settings.lock"}));
}

// A directory at settings.json.tmp does not block the save, so the temporary file is written under
// another name, and the new list is stored.
TEST_F(SettingsSave, AFolderAtTheFormerTemporaryNameIsNoHindrance) {
  ASSERT_TRUE(settings_save(with_exclusions({"/before"})));
  std::filesystem::create_directories(file("settings.json.tmp"));
  ASSERT_TRUE(settings_save(with_exclusions({"/after"})));
  EXPECT_EQ(settings_load().exclusions, std::vector<std::string>{"/after"});
}

// With a directory at settings.json, the final rename fails with EISDIR (21). The save reports it,
// leaves that directory and its content in place, keeps the process copy and leaves no temporary
// file of its own.
TEST_F(SettingsSave, FailedRenameIsReportedAndLeavesNoTemporaryFile) {
  std::filesystem::create_directories(file("settings.json") / "inside");
  const Settings before = settings_get();
  const auto saved = settings_save(with_exclusions({"/after"}));
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), "Enregistrement impossible : Est un dossier (os error 21)");
  EXPECT_EQ(settings_get(), before);
  EXPECT_TRUE(std::filesystem::is_directory(file("settings.json") / "inside"));
  EXPECT_EQ(names(), (std::vector<std::string>{"settings.json", "settings.lock"}));
}

// An EIO injected at the replace step leaves the earlier file byte for byte and keeps the process
// copy on "/before".
TEST_F(SettingsSave, InterruptedSaveLeavesThePreviousFile) {
  ASSERT_TRUE(settings_save(with_exclusions({"/before"})));
  const std::string before = read_file(file("settings.json"));
  {
    test::ScopedWriteFailure crash(test::WriteStep::replace, EIO);
    const auto saved = settings_save(with_exclusions({"/after"}));
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "Enregistrement impossible : Erreur d’entrée-sortie (os error 5)");
  }
  EXPECT_EQ(read_file(file("settings.json")), before);
  EXPECT_EQ(settings_get().exclusions, std::vector<std::string>{"/before"});
}

// Eight threads save twenty times each while reading through is_excluded. Every save must succeed,
// the final file must equal the process copy, and no temporary file may remain.
TEST_F(SettingsSave, ConcurrentSavesNeverShareTheTemporaryFile) {
  std::vector<std::thread> savers;
  std::atomic<int> failures{0};
  for (int t = 0; t < 8; ++t) {
    savers.emplace_back([t, &failures] {
      for (int i = 0; i < 20; ++i) {
        if (!settings_save(with_exclusions({"/saver" + std::to_string(t)}))) ++failures;
        (void)is_excluded("/saver0/file");
      }
    });
  }
  for (std::thread& saver : savers) saver.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(settings_load(), settings_get());
  EXPECT_EQ(names(), (std::vector<std::string>{"settings.json", "settings.lock"}));
}

// A field outside its values, sent through the page bridge or otherwise: the
// save names it and stores nothing, neither the file nor the process copy.
struct RefusedCase {
  // change spoils one field of a record that is otherwise valid; error is the exact refusal text
  // expected.
  std::string name;
  std::function<void(Settings&)> change;
  std::string error;
};

void PrintTo(const RefusedCase& c, std::ostream* out) {
  *out << c.name;
}

using RefusedValue = DataFolderTable<RefusedCase>;

// A refusal names the field and its accepted values. The match is exact, so an empty text, "HIGH"
// and a two-megabyte text all get this same message.
constexpr std::string_view kPriorityRefused =
    "Réglage refusé : la priorité d’analyse (scan_priority) doit valoir « low », « normal » ou "
    "« high ».";
constexpr std::string_view kFrequencyRefused =
    "Réglage refusé : la fréquence de vérification des mises à jour (update_frequency) doit "
    "valoir « daily », « weekly » ou « monthly ».";
constexpr std::string_view kExclusionRefused =
    "Réglage refusé : une exclusion (exclusions) dépasse 4\u202F095 octets, la longueur la plus "
    "grande d’un chemin.";

// A good save of "/before" comes first, so the checks can show that the refused save left the file
// text, the process copy and the folder listing exactly as they were.
TEST_P(RefusedValue, IsNamedAndNothingIsSaved) {
  ASSERT_TRUE(settings_save(with_exclusions({"/before"})));
  const std::string before = read_file(file("settings.json"));
  Settings settings = with_exclusions({"/after"});
  GetParam().change(settings);

  const auto saved = settings_save(settings);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error(), GetParam().error);
  EXPECT_EQ(read_file(file("settings.json")), before);
  EXPECT_EQ(settings_get().exclusions, std::vector<std::string>{"/before"});
  EXPECT_EQ(names(), (std::vector<std::string>{"settings.json", "settings.lock"}));
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedValue,
    testing::Values(
        RefusedCase{"FreeTextPriority", [](Settings& s) { s.scan_priority = "turbo"; },
                    std::string(kPriorityRefused)},
        RefusedCase{"TwoMegabytePriority",
                    [](Settings& s) { s.scan_priority = std::string(2'000'000, 'h'); },
                    std::string(kPriorityRefused)},
        RefusedCase{"EmptyPriority", [](Settings& s) { s.scan_priority.clear(); },
                    std::string(kPriorityRefused)},
        RefusedCase{"PriorityInCapitals", [](Settings& s) { s.scan_priority = "HIGH"; },
                    std::string(kPriorityRefused)},
        RefusedCase{"FreeTextFrequency", [](Settings& s) { s.update_frequency = "hourly"; },
                    std::string(kFrequencyRefused)},
        RefusedCase{"ExclusionLongerThanAPath",
                    [](Settings& s) { s.exclusions.push_back("/" + std::string(4095, 'a')); },
                    std::string(kExclusionRefused)}),
    test::CaseName());

// The longest path the system takes, quotes and blanks around it aside, and
// each value of the two choices.
TEST_F(SettingsSave, EveryValueOfItsFieldIsSaved) {
  // "/" plus 4094 letters is 4095 bytes, the limit. With two quotes and four spaces around it the
  // entry is 4101 bytes and is still accepted, so the length is counted after cleaning, and the
  // entry loads back bare.
  const std::string longest = "/" + std::string(4094, 'a');
  // All nine pairs of priority and frequency are saved and then read back.
  for (const char* priority : {"low", "normal", "high"}) {
    for (const char* frequency : {"daily", "weekly", "monthly"}) {
      Settings settings = with_exclusions({"  \"" + longest + "\"  "});
      settings.scan_priority = priority;
      settings.update_frequency = frequency;
      const auto saved = settings_save(settings);
      ASSERT_TRUE(saved) << saved.error();
      EXPECT_EQ(settings_load().scan_priority, priority);
      EXPECT_EQ(settings_load().update_frequency, frequency);
      EXPECT_EQ(settings_load().exclusions, std::vector<std::string>{longest});
    }
  }
}

// given is passed to settings_save; stored is what both the returned record and a later load must
// hold.
struct CleaningCase {
  const char* name;
  std::vector<std::string> given;
  std::vector<std::string> stored;
};

void PrintTo(const CleaningCase& c, std::ostream* out) {
  *out << c.name;
}

using ExclusionCleaning = DataFolderTable<CleaningCase>;

TEST_P(ExclusionCleaning, StoresTheCleanedList) {
  const auto saved = settings_save(with_exclusions(GetParam().given));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->exclusions, GetParam().stored);
  EXPECT_EQ(settings_load().exclusions, GetParam().stored);
}

// Cleaning strips white space (Unicode included) and double quotes from both ends in any mix. It
// then drops trailing slashes except on a lone root, drops entries left empty, and removes any
// entry equal to an earlier one ignoring ASCII case only. For example, " \"/Temp/\"  " becomes
// "/Temp", and "/temp" is then dropped as its duplicate, while "/Äpfel" and "/äpfel" both stay. A
// backslash is kept as a name character.
INSTANTIATE_TEST_SUITE_P(
    Table, ExclusionCleaning,
    testing::Values(
        CleaningCase{"mixed_list",
                     {" \"/Temp/\"  ", "/temp", "/data", "", "/media/usb////", "  "},
                     {"/Temp", "/data", "/media/usb"}},
        CleaningCase{"root_keeps_its_slash", {"/", "///"}, {"/"}},
        CleaningCase{"every_outer_quote", {"\"\"\"/a\"\""}, {"/a"}},
        CleaningCase{"inner_quote_kept", {"/a\"b"}, {"/a\"b"}},
        CleaningCase{"blanks_inside_quotes", {"\" /a \""}, {"/a"}},
        CleaningCase{"only_quotes_dropped", {"\"\"", "\" \""}, {}},
        CleaningCase{"unicode_white_space", {"\u00A0/a\u2003", "\t/b\n"}, {"/a", "/b"}},
        CleaningCase{"ascii_case_duplicate_keeps_first", {"/Data", "/data", "/DATA/"}, {"/Data"}},
        CleaningCase{"long_entries_trimmed_and_folded",
                     {"  \"/Un/Dossier/Assez/Long/Pour/Le/Tas/\" ",
                      "/UN/DOSSIER/ASSEZ/LONG/POUR/LE/TAS", "/un/dossier/assez/long/pour/le/tas2"},
                     {"/Un/Dossier/Assez/Long/Pour/Le/Tas", "/un/dossier/assez/long/pour/le/tas2"}},
        CleaningCase{"non_ascii_case_kept", {"/Äpfel", "/äpfel"}, {"/Äpfel", "/äpfel"}},
        CleaningCase{"backslash_is_a_name_character", {"/a\\", "/a"}, {"/a\\", "/a"}},
        CleaningCase{"relative_text_kept", {"data/"}, {"data"}}),
    test::CaseName());

struct ExclusionCase {
  const char* name;
  std::vector<std::string> exclusions;
  std::string path;
  bool excluded;
};

void PrintTo(const ExclusionCase& c, std::ostream* out) {
  *out << c.name;
}

using IsExcluded = DataFolderTable<ExclusionCase>;

// The save replaces the process copy, and that copy is what is_excluded reads.
TEST_P(IsExcluded, CoversThePathAndWhatLiesBelow) {
  ASSERT_TRUE(settings_save(with_exclusions(GetParam().exclusions)));
  EXPECT_EQ(is_excluded(GetParam().path), GetParam().excluded);
}

// An exclusion covers the path equal to it and any path that continues it after "/". So
// "/home/bob" covers "/home/bob/x.txt" but not "/home/bobby", and "/a/file.txt" does not cover
// "/a/file.txt.bak". Matching folds Unicode case, unlike the ASCII-only duplicate check of the
// save: final sigma matches plain sigma, and "İ" matches "i" with a combining dot. Bytes that are
// not UTF-8 below the exclusion do not stop a match.
INSTANTIATE_TEST_SUITE_P(
    Table, IsExcluded,
    testing::Values(ExclusionCase{"no_exclusions", {}, "/home/bob", false},
                    ExclusionCase{"the_folder_itself", {"/home/bob"}, "/home/bob", true},
                    ExclusionCase{"a_file_below", {"/home/bob"}, "/home/bob/x.txt", true},
                    ExclusionCase{"deep_below", {"/home/bob"}, "/home/bob/a/b/c", true},
                    ExclusionCase{"longer_name_not_covered", {"/home/bob"}, "/home/bobby", false},
                    ExclusionCase{"parent_not_covered", {"/home/bob"}, "/home", false},
                    ExclusionCase{"saved_with_trailing_slash", {"/home/bob/"}, "/home/bob", true},
                    ExclusionCase{"root_covers_everything", {"/"}, "/etc/hosts", true},
                    ExclusionCase{"ascii_case_ignored", {"/Home/BOB"}, "/home/bob/x", true},
                    ExclusionCase{"unicode_case_ignored", {"/data/Äpfel"}, "/DATA/äPFEL/x", true},
                    ExclusionCase{"final_sigma", {"/ΟΔΟΣ"}, "/οδος/x", true},
                    ExclusionCase{"dotted_capital_i", {"/İ"}, "/i\u0307/x", true},
                    ExclusionCase{"invalid_bytes_in_path", {"/data"}, "/data/\xFF.bin", true},
                    ExclusionCase{"second_exclusion_matches", {"/a", "/b"}, "/b/c", true},
                    ExclusionCase{"exact_file", {"/a/file.txt"}, "/a/file.txt", true},
                    ExclusionCase{"file_is_no_folder", {"/a/file.txt"}, "/a/file.txt.bak", false}),
    test::CaseName());

}  // namespace
}  // namespace talvo
