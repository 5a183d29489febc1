// The tray item over D-Bus as a panel sees it: registration with the watcher
// (or the failure without one), its properties, its clicks and its menu.

#include "desktop/gtk/status_notifier_item.h"

#include <glib.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <regex>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "desktop/gtk/status_notifier_watcher.h"
#include "kit/tray_host.h"
#include "kit/wait.h"
#include "platform/proc/process_id.h"

namespace talvo::desktop {
namespace {

// Interface of the item's own methods (Scroll, Activate and so on), used when the host calls them
// directly.
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";

// Plays the program's main thread: it runs the default main context, where
// the item and its menu serve their calls.
class MainThread {
 public:
  // loop_ is declared before thread_, so it is created before the thread starts running it. The
  // loop uses the default context (nullptr), which is where the item and its menu serve their
  // calls.
  MainThread()
      : loop_(g_main_loop_new(nullptr, FALSE)), thread_([this] { g_main_loop_run(loop_); }) {}
  MainThread(const MainThread&) = delete;
  MainThread& operator=(const MainThread&) = delete;
  // The quit is queued onto the loop thread rather than called here, and the join happens before
  // the unref so the thread has stopped using the loop before it is freed.
  ~MainThread() {
    run([this] {
      g_main_loop_quit(loop_);
      return 0;
    });
    thread_.join();
    g_main_loop_unref(loop_);
  }

  // Runs work once on the loop thread and blocks the caller until its result is ready. The
  // packaged_task is heap-allocated because the idle source outlives this frame, and the destroy
  // notify frees it once the source is removed.
  template <typename Work>
  auto run(Work work) -> decltype(work()) {
    using Task = std::packaged_task<decltype(work())()>;
    auto* task = new Task(std::move(work));
    auto done = task->get_future();
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) {
          (*static_cast<Task*>(data))();
          // Removing the source after one call makes each run a single execution.
          return G_SOURCE_REMOVE;
        },
        task, [](gpointer data) { delete static_cast<Task*>(data); });
    return test::wait_for_result(done);
  }

 private:
  GMainLoop* loop_;
  std::thread thread_;
};

// What reached the tray's handlers, in order.
class Seen {
 public:
  // The lock is released before notify_all, so a waiter that wakes can take the mutex at once.
  void add(std::string event) {
    {
      std::lock_guard lock(mutex_);
      events_.push_back(std::move(event));
    }
    changed_.notify_all();
  }
  // Waits for `count` events; the limit only keeps a hang from stalling the run.
  std::vector<std::string> wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    // After the limit, whatever has arrived is returned, so a missing event shows up as a failed
    // comparison instead of a stalled test.
    changed_.wait_for(lock, std::chrono::seconds(60), [&] { return events_.size() >= count; });
    return events_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> events_;
};

std::string describe(const TrayIconEvent& event) {
  // The button's enum value indexes this table. Activate, for example, is expected to read "click
  // left released".
  constexpr const char* kButtons[] = {"left", "right", "middle"};
  return fmt::format("{}{} {}", event.kind == TrayIconEvent::Kind::click ? "click " : "other ",
                     kButtons[static_cast<int>(event.button)],
                     event.state == ButtonState::released ? "released" : "pressed");
}

class TrayItem : public testing::Test {
 protected:
  // The item is dropped on the loop thread, where it was built and served its calls. If the build
  // failed, item_ is empty and the reset does nothing.
  void TearDown() override {
    main_.run([this] {
      item_.reset();
      return 0;
    });
  }

  // The entry with an empty id and label and true as its third field is the one the menu test
  // expects as a separator. With menu_on_left_click false, Activate is expected to reach the icon
  // handler as a left click rather than open the menu.
  TrayConfig config() {
    TrayConfig config;
    config.id = "talvo-tray";
    config.tooltip = "TALVO Antivirus";
    // Two pixels, straight RGBA.
    config.icon = Icon{2, 1, {0x10, 0x20, 0x30, 0xff, 0x40, 0x50, 0x60, 0x80}};
    config.menu = {{"show", "Ouvrir TALVO"},
                   {"scan_quick", "Analyse rapide"},
                   {"", "", true},
                   {"quit", "Quitter"}};
    config.menu_on_left_click = false;
    config.on_menu_event = [this](std::string_view id) { seen_.add("menu " + std::string(id)); };
    config.on_icon_event = [this](const TrayIconEvent& event) { seen_.add(describe(event)); };
    return config;
  }

  // The build on the main thread, as the desktop does it; kept on success.
  std::expected<void, std::string> build() {
    // The config, and with it the handlers capturing this fixture, is created on the loop thread
    // inside the same task that builds the item.
    auto built = main_.run([this] { return create_status_notifier_item(config()); });
    if (!built) return std::unexpected(built.error());
    item_ = std::move(*built);
    return {};
  }

  // EXPECT is used because ASSERT cannot appear in a function returning a value. On failure it
  // returns nullptr, and each caller then stops at its own ASSERT_TRUE.
  static std::unique_ptr<test::TrayHost> start_host(bool draws_icons = true) {
    auto host = test::TrayHost::start(draws_icons);
    EXPECT_TRUE(host) << host.error();
    return host ? std::move(*host) : nullptr;
  }

  // The item's bus name, once it has registered.
  std::string built_item(const test::TrayHost& host) {
    const auto built = build();
    EXPECT_TRUE(built) << built.error();
    const std::vector<std::string> items = host.registered_items();
    return items.size() == 1 ? items[0] : "";
  }

  // Members are destroyed in reverse order, so main_'s thread is joined before seen_ goes away,
  // and the handlers that add to seen_ on that thread never outlive it.
  Seen seen_;
  MainThread main_;
  StatusNotifierItemPtr item_;
};

// The first build fails with no watcher present. ListNames then shows that no StatusNotifierItem-
// name is still owned, and a second build under the new watcher succeeds.
TEST_F(TrayItem, WithoutAWatcherTheBuildFailsAndCanBeTriedAgain) {
  const auto first = build();
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error(), kNoTrayWatcher);

  const auto host = start_host();
  ASSERT_TRUE(host);
  // The failed build gave its bus name back.
  const auto names = host->call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                "org.freedesktop.DBus", "ListNames", "()");
  ASSERT_TRUE(names) << names.error();
  EXPECT_EQ(names->find("StatusNotifierItem-"), std::string::npos) << *names;

  const auto again = build();
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(host->registered_items().size(), 1u);
}

// With a watcher but no panel that draws icons, the build reports kNoTrayHost and nothing is
// registered.
TEST_F(TrayItem, AWatcherWithoutAnyPanelTakesNoIcon) {
  const auto host = start_host(false);
  ASSERT_TRUE(host);
  const auto built = build();
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error(), kNoTrayHost);
  EXPECT_TRUE(host->registered_items().empty());
}

TEST_F(TrayItem, RegistersUnderANameOfItsOwnProcess) {
  const auto host = start_host();
  ASSERT_TRUE(host);
  const std::string item = built_item(*host);
  // The name must be the interface name, this process's id and a positive number with no leading
  // zero.
  const std::regex form(fmt::format(R"(org\.kde\.StatusNotifierItem-{}-[1-9][0-9]*)",
                                    platform::current_process_id()));
  EXPECT_TRUE(std::regex_match(item, form)) << item;
}

struct PropertyCase {
  std::string name;
  std::string value;  // GVariant text
};

TEST_F(TrayItem, AnswersThePropertiesPanelsRead) {
  const auto host = start_host();
  ASSERT_TRUE(host);
  const std::string item = built_item(*host);
  ASSERT_FALSE(item.empty());
  // Expected values are in GVariant text form. IconPixmap carries the RGBA config reordered to
  // ARGB, and the tooltip text appears as the tuple's third field.
  const std::vector<PropertyCase> cases = {
      {"Category", "'ApplicationStatus'"},
      {"Id", "'talvo-tray'"},
      {"Title", "'TALVO Antivirus'"},
      {"Status", "'Active'"},
      {"ItemIsMenu", "false"},
      {"Menu", "objectpath '/MenuBar'"},
      {"IconName", "''"},
      // ARGB, network byte order.
      {"IconPixmap", "[(2, 1, [byte 0xff, 0x10, 0x20, 0x30, 0x80, 0x40, 0x50, 0x60])]"},
      {"ToolTip", "('', @a(iiay) [], 'TALVO Antivirus', '')"},
      {"AttentionIconPixmap", "@a(iiay) []"},
  };
  for (const PropertyCase& c : cases) {
    const auto value = host->item_property(item, c.name);
    ASSERT_TRUE(value) << c.name << ": " << value.error();
    EXPECT_EQ(*value, c.value) << c.name;
  }
}

TEST_F(TrayItem, ClicksReachTheIconHandlerAsReleasedClicks) {
  const auto host = start_host();
  ASSERT_TRUE(host);
  const std::string item = built_item(*host);
  ASSERT_FALSE(item.empty());
  // Scroll yields no event, so four calls produce three. SecondaryActivate, ContextMenu and
  // Activate arrive as middle, right and left, in the order they were called.
  const std::vector<std::pair<std::string, std::string>> calls = {
      {"Scroll", "(1, 'vertical')"},  // nothing to scroll
      {"SecondaryActivate", "(10, 20)"},
      {"ContextMenu", "(10, 20)"},
      {"Activate", "(10, 20)"}};
  for (const auto& [method, arguments] : calls) {
    const auto answered =
        host->call(item, kStatusNotifierItemPath, kItemInterface, method, arguments);
    EXPECT_TRUE(answered) << method << ": " << answered.error();
  }
  const std::vector<std::string> expected = {"click middle released", "click right released",
                                             "click left released"};
  EXPECT_EQ(seen_.wait_for(3), expected);
}

TEST_F(TrayItem, MenuIsExportedInOrderAndReportsTheChosenItem) {
  const auto host = start_host();
  ASSERT_TRUE(host);
  const std::string item = built_item(*host);
  ASSERT_FALSE(item.empty());
  // The menu library exports its object on a later turn of the main loop.
  auto rows = host->menu(item, kTrayMenuPath);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!rows && std::chrono::steady_clock::now() < deadline) {
    main_.run([] { return 0; });
    rows = host->menu(item, kTrayMenuPath);
  }
  ASSERT_TRUE(rows) << rows.error();
  std::vector<std::string> lines;
  // The row id comes from the exported menu rather than the config, so it is read back here before
  // the click is sent.
  int quick_scan = 0;
  for (const test::MenuRow& row : *rows) {
    lines.push_back(row.separator ? "---" : row.label);
    if (row.label == "Analyse rapide") quick_scan = row.id;
  }
  const std::vector<std::string> expected = {"Ouvrir TALVO", "Analyse rapide", "---", "Quitter"};
  EXPECT_EQ(lines, expected);

  // The arguments follow dbusmenu's Event call: the row id, the event name, a data variant and a
  // timestamp.
  const auto clicked = host->call(item, kTrayMenuPath, "com.canonical.dbusmenu", "Event",
                                  fmt::format("({}, 'clicked', <0>, uint32 0)", quick_scan));
  ASSERT_TRUE(clicked) << clicked.error();
  EXPECT_EQ(seen_.wait_for(1), std::vector<std::string>{"menu scan_quick"});
}

}  // namespace
}  // namespace talvo::desktop
