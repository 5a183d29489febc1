#include "commands/dashboard_commands.h"

#include "commands/command_task.h"
#include "engine/engine_info.h"
#include "realtime/realtime_state.h"
#include "shell/running_protection.h"
#include "system/dashboard.h"

namespace talvo {

// The dashboard's record with whether the removable-drive watcher runs.
struct DashboardAnswer {
  DashboardStats stats;
  bool drive_watch_active = false;
};

Json answer_value(const DashboardAnswer& answer) {
  Json value = dashboard_stats_to_value(answer.stats);
  value["drive_watch_active"] = answer.drive_watch_active;
  return value;
}

namespace commands {
namespace {

std::expected<DashboardAnswer, std::string> get_dashboard_job() {
  const RealtimeStatus status = realtime_status_snapshot();
  const RealtimeFacts realtime{.active = status.active};
  std::expected<DashboardStats, std::string> stats =
      compute_dashboard(read_engine_info().rules_count, realtime);
  if (!stats) return std::unexpected(std::move(stats.error()));
  return DashboardAnswer{.stats = std::move(*stats), .drive_watch_active = drive_watch_running()};
}

}  // namespace

void get_dashboard(AsyncRuntime& runtime, desktop::PageCall& call) {
  start_command_task(runtime, std::move(call), get_dashboard_job, TaskFailure::plain());
}

}  // namespace commands
}  // namespace talvo
