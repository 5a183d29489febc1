#include "app/app_entry.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <span>
#include <thread>
#include <variant>

#include <fmt/format.h>

#include "app/launch_arguments.h"
#include "app/setup_app.h"
#include "app/worker_switches.h"
#include "cleaner/deep_clean.h"
#include "commands/command_dispatch.h"
#include "context/app_context.h"
#include "desktop/gtk/callback_guard.h"
#include "desktop/gtk/desktop_builder.h"
#include "drives/protect_worker.h"
#include "logs/panic_log.h"
#include "logs/startup_log.h"
#include "platform/base/stack_thread.h"
#include "platform/proc/process_priority.h"
#include "platform/run/user_environment.h"
#include "quarantine/quarantine_notice.h"
#include "shell/autostart_marker.h"
#include "shell/background_threads.h"
#include "shell/main_window.h"
#include "store/data_folder.h"
#include "system/services_worker.h"

namespace talvo {
namespace {

constexpr std::size_t kContextStack = 8 * 1024 * 1024;
constexpr auto kPriorityBoost = std::chrono::seconds(90);

int start_worker(const WorkerStart& worker) {
  if (worker.kind == WorkerStart::Kind::elevated_clean) {
    // After the result path: where the user's folders are.
    platform::adopt_user_folder_arguments(std::span(worker.arguments).subspan(1));
    return elevated_clean_worker(worker.arguments.front());
  }
  if (worker.kind == WorkerStart::Kind::usb_protect) return usb_protect_worker(worker.arguments);
  if (worker.kind == WorkerStart::Kind::service_action) {
    return service_action_worker(worker.arguments);
  }
  return 2;
}

// Before anything reads or writes a store.
void check_own_folders() {
  const DataFolderCheck folders = check_data_folders();
  for (const std::string& line : folders.notes) log_startup(line);
  for (const std::string& line : folders.refusals) log_startup(line);
}

// The switches decide before anything of the resident program starts; none
// when the start goes on normally. A worker checks the folders of the user
// it acts for itself, once it has taken that user's folder variables: the
// resident program's check, and its log, are never made for it.
std::optional<int> early_exit(const std::vector<std::string>& arguments) {
  const StartKind start = read_start_switches(arguments);
  if (const auto* worker = std::get_if<WorkerStart>(&start)) return start_worker(*worker);
  if (const auto* exit = std::get_if<ExitStart>(&start)) return exit->code;
  check_own_folders();
  if (std::holds_alternative<LogonStart>(start) && autostart_is_off()) return 0;
  return std::nullopt;
}

void log_launch(const std::vector<std::string>& arguments) {
  const std::vector<std::string> given(
      arguments.empty() ? arguments.begin() : arguments.begin() + 1, arguments.end());
  log_startup("lancement, args=" + format_argument_list(given));
}

// Built on a thread with a large stack, as the embedded tables are.
std::expected<AppContext, std::string> context_on_large_stack() {
  std::optional<AppContext> context;
  std::string failure;
  const auto ran = platform::run_on_thread_with_stack(kContextStack, [&] {
    try {
      context = build_app_context();
    } catch (const std::exception& error) {
      failure = error.what();
    } catch (...) {
      failure = "unknown exception";
    }
  });
  if (!ran) stop_with_panic("main", "unable to create thread with 8MiB stack: " + ran.error());
  if (!context) return std::unexpected(failure);
  return std::move(*context);
}

desktop::DesktopBuilder application_builder(const std::vector<std::string>& arguments) {
  desktop::DesktopBuilder builder;
  builder.autoplay_without_gesture();
  builder.single_instance(single_instance_callback).opener().dialogs().notifications();
  builder.setup([arguments](const desktop::AppHandle& app) { setup_app(app, arguments); })
      .on_window_event([](const std::shared_ptr<desktop::Window>& window,
                          desktop::WindowEvent& event) { on_close_requested(window, event); })
      .invoke_handler([](desktop::PageCall& call) { return dispatch_command(call); })
      .log_to(log_startup);
  return builder;
}

}  // namespace

int run(const std::vector<std::string>& arguments) {
  if (const std::optional<int> code = early_exit(arguments)) return *code;

  platform::set_process_priority(platform::ProcessPriority::above_normal);
  spawn_background_thread("reset_priority_later", [] {
    std::this_thread::sleep_for(kPriorityBoost);
    platform::set_process_priority(platform::ProcessPriority::normal);
  });
  log_launch(arguments);
  install_panic_logger();
  set_quarantine_notice_sink(log_startup);
  desktop::set_callback_failure_log([](std::string_view description) { log_panic(description); });

  desktop::DesktopBuilder builder = application_builder(arguments);
  const std::expected<AppContext, std::string> context = context_on_large_stack();
  if (!context) {
    fmt::print(stderr, "TALVO Antivirus : le contexte de l’application n’a pas pu être créé : {}\n",
               context.error());
    return 101;
  }
  const std::expected<int, std::string> ran = builder.run(*context, arguments);
  if (!ran) {
    const std::string message = "échec de l’exécution de l’application : " + ran.error();
    fmt::print(stderr, "TALVO Antivirus : {}\n", message);
    stop_with_panic("main", message);
  }
  // Detached background threads may still be running or asleep: the process
  // ends here without tearing down what they might still touch.
  std::fflush(nullptr);
  std::_Exit(*ran);
}

int app_entry(const std::vector<std::string>& arguments) {
  return run(arguments);
}

}  // namespace talvo
