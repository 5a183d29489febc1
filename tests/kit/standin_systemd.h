#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace talvo::test {

// The session bus of this test program (dbus-run-session sets it); tests
// name it as the system bus, where the program looks for systemd.
std::optional<std::string> session_bus_address();

// One service unit of the stand-in manager.
struct StandinUnit {
  std::string name{};
  std::string description{};
  std::string active_state = "inactive";
  std::string unit_file_state{};  // empty: no unit file (generated or transient)
  std::string unit_file_path{};   // what ListUnitFiles names; /lib/systemd/system/<name> if empty
  bool loaded = true;             // not loaded: only its unit file is known
  std::uint32_t main_pid = 0;
  std::optional<std::uint64_t> memory{};  // none: the manager does not count it
  std::string program{};
  std::vector<std::string> argv{};
  std::string job_result = "done";  // how its start and stop jobs end
};

// A stand-in systemd manager: it owns org.freedesktop.systemd1 on the session
// bus (run the test program under dbus-run-session) and answers from a thread
// of its own the Manager calls the program makes (listings, unit files,
// reload, start and stop jobs with their JobRemoved signal) and the Service
// properties of each unit. It records every call.
class StandinSystemd {
 public:
  static std::expected<std::unique_ptr<StandinSystemd>, std::string> start(
      std::vector<StandinUnit> units);
  StandinSystemd(const StandinSystemd&) = delete;
  StandinSystemd& operator=(const StandinSystemd&) = delete;
  ~StandinSystemd();

  // The bus the manager is on.
  std::string address() const;

  // Every call in order: the method name, then its text arguments, blank
  // separated ("StopUnit cups.service replace"); property reads as
  // "GetAll <unit>".
  std::vector<std::string> calls() const;
  std::vector<StandinUnit> units() const;

  // The `nth` call of `method` from now on (1 for the next) answers this error.
  void fail(const std::string& method, int nth, const std::string& error_name,
            const std::string& message);

  struct State;

 private:
  explicit StandinSystemd(std::unique_ptr<State> state);
  std::unique_ptr<State> state_{};
};

}  // namespace talvo::test
