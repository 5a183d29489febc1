#include "engine/parallel_scan.h"

#include <algorithm>
#include <memory>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "engine/head_pieces.h"
#include "engine/member_scan.h"
#include "engine/read_buffer_pool.h"
#include "engine/reorder_window.h"
#include "engine/rule_scanner.h"
#include "engine/work_queue.h"
#include "platform/files/file_head.h"

namespace talvo {
namespace {

// Files up to this size are read into the worker's own buffer.
constexpr std::uint64_t kOwnBufferBytes = 1024 * 1024;
// Larger ones share this many bytes, or the read cap when it is larger.
constexpr std::uint64_t kLargeReadBudget = 64ull * 1024 * 1024;
// Enough files in flight to keep every worker busy behind a slow one.
constexpr std::size_t kMostInFlight = 1024;
constexpr std::size_t kFewestInFlight = 16;
// Files handed to the workers at a time.
constexpr std::size_t kBatch = 16;

// Every file in flight holds a descriptor; other scans and the program need
// theirs too.
std::size_t window_size() {
  return std::clamp(platform::open_file_limit() / 4, kFewestInFlight, kMostInFlight);
}

class Worker {
 public:
  Worker(const RuleSet& rules, std::uint64_t read_cap, const ContainerScope& scope,
         ReadBufferPool& pool)
      : scanner_(rules), read_cap_(read_cap), scope_(scope), pool_(pool) {}

  ReadOutcome process(WalkedFile& file) {
    ReadOutcome outcome;
    outcome.unread_before = std::move(file.unread_before);
    outcome.path = std::move(file.path);
    outcome.below_root_at = file.below_root_at;
    try {
      read_and_match(file, outcome);
    } catch (const std::bad_alloc&) {
      outcome.memory_ran_out = outcome.read;
    } catch (...) {
      outcome.read = false;
    }
    return outcome;
  }

 private:
  void read_and_match(WalkedFile& file, ReadOutcome& outcome) {
    const std::optional<std::uint64_t> size = platform::regular_file_size(file.file);
    if (!size) return;
    const std::uint64_t expected = std::min(*size, read_cap_);
    if (expected <= kOwnBufferBytes) {
      read_and_match(file, own_, outcome);
      // A file that grew while it was read may have grown the buffer too.
      if (own_.capacity() > 2 * kOwnBufferBytes) own_ = platform::ReadBuffer();
      return;
    }
    if (scanner_.start_pieces() && read_in_pieces(file, outcome)) return;
    ReadBufferPool::Lease lease = pool_.take(static_cast<std::size_t>(expected));
    struct GiveBack {
      ReadBufferPool& pool;
      ReadBufferPool::Lease& lease;
      ~GiveBack() { pool.give_back(std::move(lease)); }
    } give_back{pool_, lease};
    read_and_match(file, lease.buffer, outcome);
  }

  void read_and_match(WalkedFile& file, platform::ReadBuffer& buffer, ReadOutcome& outcome) {
    if (!platform::read_file_head_kept(file.file, read_cap_, buffer)) return;
    outcome.read = true;
    outcome.bytes = buffer.bytes().size();
    outcome.over_cap = buffer.file_size() > read_cap_;
    outcome.identity = buffer.identity();
    const std::optional<MatchedRules> matches = scanner_.match(buffer.bytes());
    if (!matches) return;
    outcome.detections = collect_detections(*matches);
    if (!outcome.detections->empty()) return;
    take_members(file, buffer.bytes(), outcome);
  }

  // A large head that holds none of the prefilter's literals is known clean
  // from its pieces, without a buffer of its size from the pool, so that
  // large files are read side by side at the pace of the disk. False when it
  // holds one: it must be matched whole.
  bool read_in_pieces(WalkedFile& file, ReadOutcome& outcome) {
    const HeadPieces head =
        read_head_in_pieces(file.file, read_cap_, scanner_, first_piece_, room_);
    if (!head.read) return true;
    if (head.holds_a_literal) return false;
    outcome.read = true;
    outcome.bytes = head.bytes;
    outcome.over_cap = head.file_size > read_cap_;
    outcome.identity = head.identity;
    outcome.detections = std::vector<Detection>{};
    take_members(file, first_piece_.bytes(), outcome);
    return true;
  }

  // A file that does not match itself may hold a member that does: `head` is
  // what is held of it, the rest is read through the file.
  void take_members(WalkedFile& file, std::span<const unsigned char> head, ReadOutcome& outcome) {
    MemberFindings members =
        scan_file_members(outcome.path, head, file.file, scanner_, room_, scope_);
    outcome.unscanned_members = members.unscanned;
    outcome.unscanned_reason = unscanned_reason(outcome.path, members);
    outcome.detections = std::move(members.detections);
  }

  RuleScanner scanner_;
  MemberRoom room_;
  ByteBuffer first_piece_;  // of a head read in pieces
  std::uint64_t read_cap_;
  const ContainerScope& scope_;
  ReadBufferPool& pool_;
  platform::ReadBuffer own_;
};

void walk_body(const ParallelScan& scan, ReorderWindow& window, WorkQueue& queue) {
  std::vector<WalkedFile> batch;
  const HandOut hand_out = [&](WalkedFile file) {
    std::optional<std::uint64_t> place = window.try_admit();
    if (!place) {
      // The committer may be waiting for the files of this batch.
      queue.push(batch);
      place = window.admit();
      if (!place) return false;
    }
    file.place = *place;
    batch.push_back(std::move(file));
    if (batch.size() >= kBatch) queue.push(batch);
    return true;
  };
  try {
    batch.reserve(kBatch);
    scan.walk(hand_out);
  } catch (...) {
    // A walk that fails ends there: what it handed out is still committed.
  }
  try {
    queue.push(batch);
  } catch (...) {
  }
  queue.finish();
  window.walk_ended();
}

void work_body(Worker& worker, ReorderWindow& window, WorkQueue& queue) {
  try {
    while (std::optional<WalkedFile> file = queue.pop()) {
      const std::uint64_t place = file->place;
      window.put(place, worker.process(*file));
    }
  } catch (...) {
    // Nothing above throws once a file is taken; a failed pop ends the scan.
    window.close();
  }
}

// The threads of one scan, stopped and joined however the scan ends.
struct Crew {
  ReorderWindow& window;
  WorkQueue& queue;
  std::vector<std::thread> threads;

  ~Crew() {
    window.close();
    queue.close();
    for (std::thread& thread : threads) thread.join();
  }
};

std::vector<std::unique_ptr<Worker>> make_workers(const ParallelScan& scan, ReadBufferPool& pool) {
  std::vector<std::unique_ptr<Worker>> workers;
  try {
    for (std::size_t index = 0; index < scan.workers; ++index) {
      workers.push_back(std::make_unique<Worker>(scan.rules, scan.read_cap, scan.scope, pool));
    }
  } catch (const std::bad_alloc&) {
  }
  return workers;
}

}  // namespace

bool run_parallel_scan(const ParallelScan& scan) {
  ReadBufferPool pool(static_cast<std::size_t>(std::max(scan.read_cap, kLargeReadBudget)));
  const std::vector<std::unique_ptr<Worker>> workers = make_workers(scan, pool);
  if (workers.size() < 2) return false;
  ReorderWindow window(window_size());
  WorkQueue queue;
  {
    Crew crew{window, queue, {}};
    try {
      crew.threads.reserve(workers.size() + 1);
      for (const std::unique_ptr<Worker>& worker : workers) {
        crew.threads.emplace_back(work_body, std::ref(*worker), std::ref(window), std::ref(queue));
      }
      crew.threads.emplace_back(walk_body, std::cref(scan), std::ref(window), std::ref(queue));
    } catch (const std::system_error&) {
      return false;
    }
    while (std::optional<ReadOutcome> outcome = window.next()) {
      if (!scan.commit(*outcome)) break;
    }
  }
  return true;
}

}  // namespace talvo
