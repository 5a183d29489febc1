// Another program that changes the hosts file that TALVO_HOSTS_FILE names,
// for the tests of several writers and of a change killed half-way:
//   talvo-hosts-changer on|off [STEP,STEP…]   switches web protection once;
//                                             exits 0, or 1 with the failure
// It stops itself (SIGSTOP) at each step named, once, until it is continued:
// "flush" before its copy is flushed, "replace" before the copy takes the
// file's name, "replaced" right after.
#include <csignal>
#include <cstdio>
#include <expected>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "network/web_protection.h"
#include "platform/base/stand_in.h"
#include "platform/files/file_write_steps.h"

namespace {

using talvo::platform::FileWriteSteps;

class StoppingWriteSteps final : public FileWriteSteps {
 public:
  explicit StoppingWriteSteps(std::set<std::string> stops) : stops_(std::move(stops)) {}

  std::expected<void, int> flush(int fd) override {
    stop_at("flush");
    return host_->flush(fd);
  }

  std::expected<void, int> replace(int folder, const char* from, const char* to) override {
    stop_at("replace");
    const std::expected<void, int> replaced = host_->replace(folder, from, to);
    stop_at("replaced");
    return replaced;
  }

  std::expected<void, int> add(int folder, const char* from, const char* to) override {
    return host_->add(folder, from, to);
  }

  std::expected<void, int> flush_folder(int folder) override { return host_->flush_folder(folder); }

 private:
  void stop_at(const std::string& step) {
    {
      const std::lock_guard lock(mutex_);
      if (stops_.erase(step) == 0) return;
    }
    std::raise(SIGSTOP);
  }

  const std::shared_ptr<FileWriteSteps> host_ = FileWriteSteps::host();
  std::mutex mutex_;
  std::set<std::string> stops_;
};

std::set<std::string> steps_of(std::string_view list) {
  std::set<std::string> steps;
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    steps.emplace(list.substr(0, comma));
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return steps;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) return 2;
  const std::string_view mode = argv[1];
  if (mode != "on" && mode != "off") return 2;
  const talvo::platform::ScopedStandIn<FileWriteSteps> steps(
      std::make_shared<StoppingWriteSteps>(steps_of(argc == 3 ? argv[2] : "")));
  const auto changed =
      mode == "on" ? talvo::enable_web_protection() : talvo::disable_web_protection();
  if (!changed) {
    std::fprintf(stderr, "%s\n", changed.error().c_str());
    return 1;
  }
  return 0;
}
