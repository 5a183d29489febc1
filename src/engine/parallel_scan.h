#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "engine/container_kind.h"
#include "engine/rule_set.h"
#include "engine/walked_file.h"

namespace talvo {

// Hands one open file of the walk on; false when the walk is to end.
using HandOut = std::function<bool(WalkedFile file)>;

struct ParallelScan {
  std::size_t workers = 2;
  std::uint64_t read_cap = 0;
  RuleSet rules;
  ContainerScope scope;  // the members a worker opens after the file itself
  // Runs on the walk's own thread and hands out the files in walk order.
  std::function<void(const HandOut& hand_out)> walk;
  // Runs on the calling thread once per handed-out file, strictly in walk
  // order; false ends the scan, and nothing after that file is committed.
  std::function<bool(ReadOutcome& outcome)> commit;
};

// Walks on one thread, reads and matches on the workers, each with its own
// scanner, and commits on the calling thread. False when the threads or
// scanners could not be had: nothing was committed then, and the caller
// scans on its own.
bool run_parallel_scan(const ParallelScan& scan);

}  // namespace talvo
