// A second process for the store tests: changes one store of the data folder
// (LOCALAPPDATA) a given number of times, as another running copy of the
// program would.
//   talvo-store-writer history|stats|settings <count> <tag>
//   talvo-store-writer every-store      one change of each store
//   talvo-store-writer check-folders    the start-up check of the data folders,
//                                       then a settings save: prints each note
//                                       and refusal, then "settings: ok" or the
//                                       save's error
// Exits with 1 when a settings save answered an error.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "store/data_folder.h"
#include "store/history.h"
#include "store/settings.h"
#include "store/stats.h"

namespace talvo {
namespace {

bool save_exclusion(const std::string& path) {
  Settings settings = settings_default();
  settings.exclusions = {path};
  const auto saved = settings_save(settings);
  if (!saved) std::fprintf(stderr, "%s\n", saved.error().c_str());
  return saved.has_value();
}

int change(std::string_view store, int count, const std::string& tag) {
  bool failed = false;
  for (int i = 0; i < count; ++i) {
    if (store == "history") {
      history_log_action(tag, std::to_string(i));
    } else if (store == "stats") {
      stats_record_scan(1, 2);
    } else if (store == "settings") {
      failed |= !save_exclusion("/" + tag + std::to_string(i));
    } else {
      return 2;
    }
  }
  return failed ? 1 : 0;
}

int every_store() {
  (void)quarantine_dir();
  history_log_action("writer", "");
  stats_record_scan(1, 0);
  return save_exclusion("/writer") ? 0 : 1;
}

int check_folders() {
  const DataFolderCheck check = check_data_folders();
  for (const std::string& note : check.notes) std::printf("note: %s\n", note.c_str());
  for (const std::string& refusal : check.refusals) std::printf("refused: %s\n", refusal.c_str());
  Settings settings = settings_default();
  settings.exclusions = {"/checked"};
  const auto saved = settings_save(settings);
  std::printf("settings: %s\n", saved ? "ok" : saved.error().c_str());
  return 0;
}

}  // namespace
}  // namespace talvo

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "every-store") return talvo::every_store();
  if (argc == 2 && std::string_view(argv[1]) == "check-folders") return talvo::check_folders();
  if (argc != 4) return 2;
  return talvo::change(argv[1], std::atoi(argv[2]), argv[3]);
}
