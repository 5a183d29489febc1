#pragma once

#include <concepts>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "desktop/page_call.h"
#include "store/command_records.h"
#include "store/json_form.h"
#include "store/worker_records.h"

namespace talvo {

// A command's answer before it is written: the result as a JSON value, or a
// failure text.
using CommandAnswer = std::expected<Json, std::string>;

// The JSON form of each kind of result: no result is null, a flag true or
// false, a count a number, a text a string, an optional text a string or null,
// a record its object, a list an array.
inline Json answer_value(std::monostate) {
  return nullptr;
}
inline Json answer_value(bool flag) {
  return flag;
}
inline Json answer_value(std::uint32_t count) {
  return count;
}
inline Json answer_value(std::uint64_t count) {
  return count;
}
inline Json answer_value(const std::string& text) {
  return text;
}
inline Json answer_value(const std::optional<std::string>& text) {
  return optional_text_to_value(text);
}
inline Json answer_value(const UpdateInfo& info) {
  return update_info_to_value(info);
}
inline Json answer_value(const SandboxReport& report) {
  return sandbox_report_to_value(report);
}
inline Json answer_value(const KillReport& report) {
  return kill_report_to_value(report);
}
inline Json answer_value(const TempCleanReport& report) {
  return temp_clean_report_to_value(report);
}
inline Json answer_value(const DashboardStats& stats) {
  return dashboard_stats_to_value(stats);
}
inline Json answer_value(const SystemSnapshot& snapshot) {
  return system_snapshot_to_value(snapshot);
}
inline Json answer_value(const UsbDrive& drive) {
  return usb_drive_to_value(drive);
}
inline Json answer_value(const StartupEntry& entry) {
  return startup_entry_to_value(entry);
}
inline Json answer_value(const GpuAdapter& adapter) {
  return gpu_adapter_to_value(adapter);
}
inline Json answer_value(const NetConnection& connection) {
  return net_connection_to_value(connection);
}
inline Json answer_value(const UsbScanReport& report) {
  return usb_scan_report_to_value(report);
}
inline Json answer_value(const FirewallStatus& status) {
  return firewall_status_to_value(status);
}
inline Json answer_value(const WebStatus& status) {
  return web_status_to_value(status);
}
inline Json answer_value(const ProtectItem& item) {
  return protect_item_to_value(item);
}
inline Json answer_value(const CleanReport& report) {
  return clean_report_to_value(report);
}

template <typename T>
Json answer_value(const std::vector<T>& items) {
  Json list = Json::array();
  for (const T& item : items) list.push_back(answer_value(item));
  return list;
}

template <typename T>
struct is_expected : std::false_type {};
template <typename T>
struct is_expected<std::expected<T, std::string>> : std::true_type {};

// A body's result: a value, or a value or error text; an error text is the
// failure answer, unchanged.
template <typename Result>
CommandAnswer result_answer(const Result& result) {
  if constexpr (is_expected<Result>::value) {
    if (!result) return std::unexpected(result.error());
    if constexpr (std::is_void_v<typename Result::value_type>) {
      return Json(nullptr);
    } else {
      return answer_value(*result);
    }
  } else {
    return answer_value(result);
  }
}

// Writes the answer as compact JSON; a value that cannot be written is
// answered with the writer's message.
void send_answer(desktop::PageCall& call, const CommandAnswer& answer);

// How a task command answers a job that did not return (it threw, or the
// runtime dropped it).
class TaskFailure {
 public:
  // Failure with the runtime's text.
  static TaskFailure plain();
  // Failure with the runtime's text behind a prefix.
  static TaskFailure prefixed(std::string prefix);
  // Success with a record built around the runtime's text.
  static TaskFailure in_record(std::function<Json(const std::string&)> build);

  CommandAnswer answer(const std::string& runtime_text) const;

 private:
  explicit TaskFailure(std::function<CommandAnswer(const std::string&)> answer)
      : answer_(std::move(answer)) {}
  std::function<CommandAnswer(const std::string&)> answer_;
};

}  // namespace talvo
