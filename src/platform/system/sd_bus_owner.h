#pragma once

#include <systemd/sd-bus.h>

#include <memory>
#include <string>

namespace talvo::platform {

// Owners of sd-bus handles: every connection, message, slot and error is
// released when its owner leaves scope, whatever path the code takes.

struct BusUnref {
  void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
using BusOwner = std::unique_ptr<sd_bus, BusUnref>;

struct MessageUnref {
  void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using MessageOwner = std::unique_ptr<sd_bus_message, MessageUnref>;

struct SlotUnref {
  void operator()(sd_bus_slot* slot) const { sd_bus_slot_unref(slot); }
};
using SlotOwner = std::unique_ptr<sd_bus_slot, SlotUnref>;

class BusError {
 public:
  BusError() = default;
  BusError(const BusError&) = delete;
  BusError& operator=(const BusError&) = delete;
  ~BusError() { sd_bus_error_free(&error_); }

  sd_bus_error* get() { return &error_; }
  bool is_set() const { return sd_bus_error_is_set(&error_) != 0; }
  bool has_name(const char* name) const { return sd_bus_error_has_name(&error_, name) != 0; }
  std::string message() const { return error_.message != nullptr ? error_.message : ""; }

 private:
  sd_bus_error error_{};  // SD_BUS_ERROR_NULL: no name, no message
};

}  // namespace talvo::platform
