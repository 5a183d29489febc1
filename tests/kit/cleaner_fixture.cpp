#include "kit/cleaner_fixture.h"

#include "platform/run/process_runner.h"

namespace talvo::test {
namespace {

namespace fs = std::filesystem;

bool run_quietly(std::string_view program, const std::vector<std::string>& arguments) {
  const auto output = platform::run_process(program, arguments);
  return output && output->exit_code == 0;
}

}  // namespace

CleanerTest::CleanerTest() {
  for (const char* folder : {"home", "local", "data", "temp", "tmpdir"}) {
    fs::create_directories(at(folder));
  }
}

void CleanerTest::be_administrator() {
  admin_.reset();
  admin_.emplace(true);
}

std::set<std::string> entries_below(const fs::path& folder) {
  std::set<std::string> entries;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    entries.insert(it->path().lexically_relative(folder).string());
  }
  return entries;
}

void make_fifo(const fs::path& path) {
  ASSERT_TRUE(run_quietly("mkfifo", {path.string()})) << path;
}

ScopedImmutable::ScopedImmutable(fs::path path) : path_(std::move(path)) {
  set_ = run_quietly("chattr", {"+i", path_.string()});
}

ScopedImmutable::~ScopedImmutable() {
  if (set_) run_quietly("chattr", {"-i", path_.string()});
}

}  // namespace talvo::test
