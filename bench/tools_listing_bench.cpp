// Times the services listing against a stand-in systemd manager with many
// units, and the startup listing over autostart folders with many entries:
// five runs each, the median printed. Run it on a session bus of its own:
//   dbus-run-session -- talvo-tools-bench [units] [entries]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "kit/standin_systemd.h"
#include "kit/temp_folder.h"
#include "platform/system/systemd_units.h"
#include "platform/xdg/xdg_startup_entries.h"

namespace {

namespace fs = std::filesystem;
using talvo::test::StandinUnit;

constexpr int kRuns = 5;

// Every unit whose number divides by 3 is inactive, with pid 0 and no memory; the others are
// active, with pid 1000+i and 16 MiB. Every fourth is disabled: unit 0 is inactive and disabled,
// unit 1 is active and enabled with pid 1001, and unit 4 is active but disabled.
std::vector<StandinUnit> units(int count) {
  std::vector<StandinUnit> made;
  for (int i = 0; i < count; ++i) {
    const bool running = i % 3 != 0;
    made.push_back({.name = "unit-" + std::to_string(i) + ".service",
                    .description = "Service numéro " + std::to_string(i),
                    .active_state = running ? "active" : "inactive",
                    .unit_file_state = i % 4 == 0 ? "disabled" : "enabled",
                    .main_pid = running ? static_cast<std::uint32_t>(1000 + i) : 0u,
                    .memory = running ? std::optional<std::uint64_t>(1u << 24) : std::nullopt,
                    .program = "/usr/sbin/daemon-" + std::to_string(i),
                    .argv = {"daemon", "--foreground"}});
  }
  return made;
}

// Each entry names GNOME among its OnlyShowIn desktops, and GNOME is the one desktop set in
// `folders` below.
void write_entries(const fs::path& folder, const std::string& stem, int count) {
  fs::create_directories(folder);
  for (int i = 0; i < count; ++i) {
    std::ofstream(folder / (stem + std::to_string(i) + ".desktop"))
        << "[Desktop Entry]\nType=Application\nName=Programme " << i << "\nExec=/usr/bin/p" << i
        << " --tray\nOnlyShowIn=GNOME;KDE;\nX-GNOME-Autostart-enabled=true\n";
  }
}

// Milliseconds of the median run; the work's failure ends the benchmark.
double median_ms(const std::function<bool()>& work) {
  // One time per run, in milliseconds.
  std::vector<double> times;
  for (int run = 0; run < kRuns; ++run) {
    const auto start = std::chrono::steady_clock::now();
    // A failed run ends the program; the lambdas below print the error before returning false.
    if (!work()) std::exit(1);
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  std::sort(times.begin(), times.end());
  // kRuns is odd, so after sorting, index 2 is the middle run: times 3, 1, 9, 2 and 4 sort to 1,
  // 2, 3, 4 and 9, giving 3.
  return times[kRuns / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int unit_count = argc > 1 ? std::atoi(argv[1]) : 300;
  const int entry_count = argc > 2 ? std::atoi(argv[2]) : 100;

  // `manager` stays in scope to the end of main, so its bus address remains in use through both
  // measurements.
  auto manager = talvo::test::StandinSystemd::start(units(unit_count));
  if (!manager) {
    std::fprintf(stderr, "%s\n", manager.error().c_str());
    return 1;
  }
  const talvo::platform::SystemdBus bus{.address = (*manager)->address()};
  std::size_t listed = 0;
  const double services = median_ms([&] {
    const auto found = talvo::platform::read_service_units(bus);
    if (!found) std::fprintf(stderr, "%s\n", found.error().c_str());
    // This keeps the count from the last of the five runs.
    listed = found ? found->size() : 0;
    return found.has_value();
  });
  std::printf("services: %zu units, median of %d: %.1f ms\n", listed, kRuns, services);

  const talvo::test::TempFolder root;
  // The user folder gets half the entries rounded down and the system folder gets the rest: for
  // 101 entries, that is 50 and 51.
  write_entries(root / "user", "user-", entry_count / 2);
  write_entries(root / "system", "system-", entry_count - entry_count / 2);
  const talvo::platform::AutostartFolders folders{
      .user = root / "user", .system = {root / "system"}, .desktops = {"GNOME"}};
  std::size_t entries = 0;
  const double startup = median_ms([&] {
    const auto found = talvo::platform::list_startup_programs(folders);
    if (!found) std::fprintf(stderr, "%s\n", found.error().c_str());
    entries = found ? found->size() : 0;
    return found.has_value();
  });
  std::printf("startup entries: %zu entries, median of %d: %.1f ms\n", entries, kRuns, startup);
  return 0;
}
