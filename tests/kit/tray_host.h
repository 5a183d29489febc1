#pragma once

#include <expected>
#include <memory>
#include <string>
#include <vector>

namespace talvo::test {

// One top-level entry of an item's menu as a panel reads it.
struct MenuRow {
  int id = 0;
  std::string label;
  bool separator = false;
};

// A tray host of the test's own on the session bus: it owns
// org.kde.StatusNotifierWatcher on a connection and a thread of its own,
// records the items that register, and calls them as a panel would.
// Arguments and answers of calls are in GVariant text form: "(0, 0)".
class TrayHost {
 public:
  // `draws_icons`: what the watcher says of its hosts
  // (IsStatusNotifierHostRegistered).
  static std::expected<std::unique_ptr<TrayHost>, std::string> start(bool draws_icons = true);
  TrayHost(const TrayHost&) = delete;
  TrayHost& operator=(const TrayHost&) = delete;
  ~TrayHost();

  // The service names the items registered with, in order.
  std::vector<std::string> registered_items() const;

  std::expected<std::string, std::string> call(const std::string& service, const std::string& path,
                                               const std::string& interface,
                                               const std::string& method,
                                               const std::string& arguments) const;
  // A property of the item at /StatusNotifierItem.
  std::expected<std::string, std::string> item_property(const std::string& service,
                                                        const std::string& name) const;
  // The top level of the menu exported at `path`.
  std::expected<std::vector<MenuRow>, std::string> menu(const std::string& service,
                                                        const std::string& path) const;

  struct State;

 private:
  explicit TrayHost(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace talvo::test
