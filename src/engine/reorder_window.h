#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "engine/walked_file.h"

namespace talvo {

// The files of a parallel scan between the walk and the commit: outcomes come
// in from the workers in any order and go out strictly in walk order, with at
// most `size` files in flight (each holds an open descriptor meanwhile).
class ReorderWindow {
 public:
  explicit ReorderWindow(std::size_t size) : slots_(size) {}

  // The walk's side: the place of one more file, or none when the window is
  // full (try_admit) or closed (both).
  std::optional<std::uint64_t> try_admit();
  std::optional<std::uint64_t> admit();
  void walk_ended();

  // The workers' side.
  void put(std::uint64_t place, ReadOutcome outcome);

  // The committer's side: waits for the oldest outcome; none once every file
  // of an ended walk has gone out, or once the window is closed.
  std::optional<ReadOutcome> next();

  // Wakes and refuses everyone: the scan stops.
  void close();

 private:
  bool full() const { return admitted_ - handed_ >= slots_.size(); }

  std::mutex mutex_;
  std::condition_variable room_;
  std::condition_variable ready_;
  std::vector<std::optional<ReadOutcome>> slots_;
  std::uint64_t admitted_ = 0;
  std::uint64_t handed_ = 0;
  bool walk_ended_ = false;
  bool closed_ = false;
  bool walk_waits_ = false;
};

}  // namespace talvo
