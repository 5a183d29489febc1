// The floor of a folder scan: the same walk and the same reads (each file's
// first 64 MiB into a buffer that its thread reuses), on N threads, matched
// with nothing. With --evict it first asks the kernel to drop the tree's
// files from its cache, so that the next run reads them from the disk.
//
//   talvo-read-bench [--threads N] DIR   prints the files and bytes read, then the time
//   talvo-read-bench --evict DIR         drops the tree's cached pages

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "engine/scan_engine.h"
#include "platform/files/file_head.h"
#include "platform/files/page_cache.h"
#include "platform/walk/folder_walk.h"

namespace {

using talvo::platform::Descriptor;

constexpr std::size_t kMostWaiting = 1024;

// Open files from the walk to the readers.
class OpenFiles {
 public:
  void push(Descriptor file) {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return files_.size() < kMostWaiting; });
    files_.push_back(std::move(file));
    ready_.notify_one();
  }

  void finish() {
    const std::lock_guard lock(mutex_);
    finished_ = true;
    ready_.notify_all();
  }

  std::optional<Descriptor> pop() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return !files_.empty() || finished_; });
    if (files_.empty()) return std::nullopt;
    Descriptor file = std::move(files_.front());
    files_.pop_front();
    room_.notify_one();
    return file;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable room_;
  std::deque<Descriptor> files_;
  bool finished_ = false;
};

struct Counts {
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
};

void read_files(OpenFiles& files, Counts& counts) {
  talvo::platform::ReadBuffer buffer;
  while (std::optional<Descriptor> file = files.pop()) {
    if (!talvo::platform::read_file_head_kept(*file, talvo::kUserScanReadCap, buffer)) continue;
    ++counts.files;
    counts.bytes += buffer.bytes().size();
  }
}

int read_tree(const std::string& root, std::size_t threads) {
  const auto started = std::chrono::steady_clock::now();
  OpenFiles files;
  std::vector<Counts> counts(threads);
  std::vector<std::thread> readers;
  for (std::size_t index = 0; index < threads; ++index) {
    readers.emplace_back(read_files, std::ref(files), std::ref(counts[index]));
  }
  talvo::platform::FolderWalk walk(root, {});
  while (const talvo::platform::WalkEntry* entry = walk.next()) {
    Descriptor file = talvo::platform::open_walked_file(*entry);
    if (file.valid()) files.push(std::move(file));
  }
  files.finish();
  for (std::thread& reader : readers) reader.join();
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - started;
  Counts total;
  for (const Counts& part : counts) {
    total.files += part.files;
    total.bytes += part.bytes;
  }
  fmt::print("files={} bytes={} threads={} seconds={:.3f} MB/s={:.1f}\n", total.files, total.bytes,
             threads, seconds.count(),
             static_cast<double>(total.bytes) / 1e6 / std::max(seconds.count(), 1e-9));
  return 0;
}

int evict_tree(const std::string& root) {
  std::uint64_t dropped = 0;
  talvo::platform::FolderWalk walk(root, {});
  while (const talvo::platform::WalkEntry* entry = walk.next()) {
    const Descriptor file = talvo::platform::open_walked_file(*entry);
    if (!file.valid()) continue;
    if (const auto done = talvo::platform::drop_cached_pages(file); !done) {
      std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(entry->path.size()), entry->path.data(),
                   done.error().c_str());
      return 1;
    }
    ++dropped;
  }
  fmt::print("evicted={}\n", dropped);
  return 0;
}

int usage() {
  std::fputs("usage: talvo-read-bench [--threads N] DIR | talvo-read-bench --evict DIR\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t hardware = std::max(1u, std::thread::hardware_concurrency());
  if (argc == 2) return read_tree(argv[1], hardware);
  if (argc == 3 && std::string_view(argv[1]) == "--evict") return evict_tree(argv[2]);
  if (argc == 4 && std::string_view(argv[1]) == "--threads") {
    const unsigned long threads = std::strtoul(argv[2], nullptr, 10);
    if (threads == 0) return usage();
    return read_tree(argv[3], threads);
  }
  return usage();
}
