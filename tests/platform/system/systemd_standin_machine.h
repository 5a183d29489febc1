#pragma once

// A machine's services on a stand-in manager, on the private session bus each
// case gets (dbus-run-session), for the tests of the listing and the changes.

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/standin_systemd.h"
#include "kit/temp_folder.h"
#include "platform/system/systemd_units.h"

namespace talvo::platform {

// Shown field by field when a listing differs.
inline void PrintTo(const ServiceUnit& unit, std::ostream* out) {
  *out << unit.name << " | " << unit.display << " | " << unit.running << " | " << unit.start_mode
       << " | " << unit.process_id << " | " << unit.path << " | "
       << (unit.memory_bytes ? std::to_string(*unit.memory_bytes) : "-");
}

using Calls = std::vector<std::string>;

// Loaded and unloaded services, enabled, disabled and masked, one an instance
// of a template, one described only by its unit file in `files`.
inline std::vector<test::StandinUnit> machine(const test::TempFolder& files) {
  return {
      {.name = "cups.service",
       .description = "CUPS Scheduler",
       .active_state = "active",
       .unit_file_state = "enabled",
       .main_pid = 812,
       .memory = 7'340'032,
       .program = "/usr/sbin/cupsd",
       .argv = {"/usr/sbin/cupsd", "-l"}},
      {.name = "bluetooth.service",
       .description = "Bluetooth service",
       .unit_file_state = "disabled",
       .program = "/usr/libexec/bluetooth/bluetoothd"},
      {.name = "getty@tty1.service",
       .description = "Getty on tty1",
       .active_state = "active",
       .main_pid = 640},  // its file is the template's
      {.name = "getty@.service", .unit_file_state = "enabled", .loaded = false},
      {.name = "acme-sync.service",
       .unit_file_state = "disabled",
       .unit_file_path = files
                             .write("acme-sync.service",
                                    "# Acme\r\n[Unit]\r\nDescription = Synchronisation Acme\r\n"
                                    "[Service]\nExecStart=-/opt/acme/sync --daemon\n"
                                    "ExecStart=/opt/acme/second\n")
                             .string(),
       .loaded = false},
      {.name = "hidden.service",
       .unit_file_state = "masked",
       .unit_file_path = "/etc/systemd/system/hidden.service",
       .loaded = false},
  };
}

class SystemdUnits : public testing::Test {
 protected:
  void SetUp() override {
    auto started = test::StandinSystemd::start(machine(files));
    ASSERT_TRUE(started) << started.error();
    manager = std::move(*started);
    bus.address = manager->address();
  }

  const test::StandinUnit& unit(const std::string& name) const {
    static test::StandinUnit none;
    units_seen = manager->units();
    for (const test::StandinUnit& one : units_seen) {
      if (one.name == name) return one;
    }
    return none;
  }

  test::TempFolder files;
  std::unique_ptr<test::StandinSystemd> manager;
  SystemdBus bus;
  mutable std::vector<test::StandinUnit> units_seen;
};

}  // namespace talvo::platform
