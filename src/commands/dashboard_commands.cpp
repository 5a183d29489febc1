#include "commands/dashboard_commands.h"

#include "commands/command_task.h"
#include "drives/drive_watcher.h"
#include "engine/engine_info.h"
#include "realtime/realtime_state.h"
#include "store/stats.h"
#include "system/dashboard.h"

namespace talvo {

// The dashboard's record with what the pages show beside it: whether the
// removable-drive watcher runs, whether the rules are compiled, and the
// threats scans could not put into quarantine.
struct DashboardAnswer {
  DashboardStats stats;
  bool drive_watch_active = false;
  bool rules_compiled = false;
  std::uint64_t threats_unhandled = 0;
};

Json answer_value(const DashboardAnswer& answer) {
  Json value = dashboard_stats_to_value(answer.stats);
  value["drive_watch_active"] = answer.drive_watch_active;
  value["rules_compiled"] = answer.rules_compiled;
  value["threats_unhandled"] = answer.threats_unhandled;
  return value;
}

namespace commands {
namespace {

// The rules come first: at start-up they are still being compiled, and
// real-time protection starts once they are; its state is read after.
std::expected<DashboardAnswer, std::string> get_dashboard_job() {
  const EngineInfo engine = read_engine_info();
  const RealtimeStatus status = realtime_status_snapshot();
  const RealtimeFacts realtime{.active = status.active};
  const std::expected<Stats, std::string> stats = stats_read();
  return DashboardAnswer{.stats = compute_dashboard(engine.rules_count, realtime, stats),
                         .drive_watch_active = drive_watch_running(),
                         .rules_compiled = engine.ok,
                         .threats_unhandled = stats.value_or(Stats{}).threats_unhandled};
}

}  // namespace

void get_dashboard(AsyncRuntime& runtime, desktop::PageCall& call) {
  start_command_task(runtime, std::move(call), get_dashboard_job,
                     TaskFailure::prefixed("Tableau de bord indisponible : "));
}

}  // namespace commands
}  // namespace talvo
