/*
 * Keeps a short-lived list of paths just restored from quarantine, under one mutex.
 * pass_over_restored_file adds a mark and take_restored_mark uses it up; both first drop marks a
 * minute old or older.
 */
#include "realtime/restored_files.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>

namespace talvo {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kMarkLifetime = std::chrono::minutes(1);
constexpr std::size_t kMarkLimit = 256;

struct RestoreMark {
  std::string path;
  Clock::time_point at;
};

struct RestoreMarks {
  std::mutex mutex;
  std::vector<RestoreMark> marks;
};

RestoreMarks& restore_marks() {
  static RestoreMarks marks;
  return marks;
}

void drop_expired(std::vector<RestoreMark>& marks, Clock::time_point now) {
  std::erase_if(marks, [now](const RestoreMark& mark) { return now - mark.at >= kMarkLifetime; });
}

}  // namespace

void pass_over_restored_file(std::string path) {
  RestoreMarks& all = restore_marks();
  std::lock_guard lock(all.mutex);
  drop_expired(all.marks, Clock::now());
  // Once expired marks are gone, 256 left means the oldest is dropped, so the list never holds
  // more than 256 marks.
  if (all.marks.size() >= kMarkLimit) all.marks.erase(all.marks.begin());
  all.marks.push_back({std::move(path), Clock::now()});
}

bool take_restored_mark(std::string_view path) {
  RestoreMarks& all = restore_marks();
  std::lock_guard lock(all.mutex);
  drop_expired(all.marks, Clock::now());
  // Only the first match is removed, so a path restored twice within the minute lets two changes
  // through.
  const auto found = std::ranges::find(all.marks, path, &RestoreMark::path);
  if (found == all.marks.end()) return false;
  all.marks.erase(found);
  return true;
}

}  // namespace talvo
