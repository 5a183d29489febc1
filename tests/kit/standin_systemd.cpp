#include "kit/standin_systemd.h"

#include <systemd/sd-bus.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <map>
#include <mutex>
#include <thread>

namespace talvo::test {

namespace {

// Unit object paths are this prefix plus the unit name escaped by sd_bus_path_encode.
constexpr const char* kUnitPrefix = "/org/freedesktop/systemd1/unit";
constexpr const char* kManagerPath = "/org/freedesktop/systemd1";
constexpr const char* kManagerInterface = "org.freedesktop.systemd1.Manager";

}  // namespace

// Handed to every handler as userdata; the destructor joins the bus thread before the slots, the
// bus and the State go away.
struct StandinSystemd::State {
  struct Failure {
    // Calls of the method left until this one answers; 1 means the next call.
    int countdown = 0;
    std::string name;
    std::string message;
  };

  mutable std::mutex mutex;
  std::vector<StandinUnit> units;
  std::vector<std::string> calls;
  // Keyed by method name; several failures may wait on one method.
  std::multimap<std::string, Failure> failures;
  std::uint32_t next_job = 1;
  sd_bus* bus = nullptr;
  sd_bus_slot* manager_slot = nullptr;
  sd_bus_slot* unit_slot = nullptr;
  std::atomic<bool> stopping{false};
  std::thread thread;

  // Linear search by exact name; every caller holds the mutex, and the pointer is good only while
  // units is unchanged.
  StandinUnit* find(std::string_view name) {
    for (StandinUnit& unit : units) {
      if (unit.name == name) return &unit;
    }
    return nullptr;
  }

  // Records the call; the failure it must answer, if one is due.
  std::optional<Failure> record(std::string call, const std::string& method) {
    std::lock_guard lock(mutex);
    calls.push_back(std::move(call));
    // A failure that reaches zero is erased, so it answers exactly one call; the call is logged
    // whether it fails or not.
    for (auto [at, end] = failures.equal_range(method); at != end; ++at) {
      if (--at->second.countdown == 0) {
        Failure due = at->second;
        failures.erase(at);
        return due;
      }
    }
    return std::nullopt;
  }
};

namespace {

using State = StandinSystemd::State;
using Failure = State::Failure;

State& state_of(void* userdata) {
  return *static_cast<State*>(userdata);
}

// Reads one string array; libsystemd allocates the strv, so each entry and then the array are
// freed here. A failed read yields an empty list.
std::vector<std::string> read_texts(sd_bus_message* message) {
  char** items = nullptr;
  std::vector<std::string> texts;
  if (sd_bus_message_read_strv(message, &items) < 0 || items == nullptr) return texts;
  for (char** item = items; *item != nullptr; ++item) {
    texts.emplace_back(*item);
    std::free(*item);
  }
  std::free(items);
  return texts;
}

// Builds the log line, e.g. EnableUnitFiles a.service b.service.
std::string joined(const std::string& method, const std::vector<std::string>& texts) {
  std::string call = method;
  for (const std::string& text : texts) call += " " + text;
  return call;
}

int answer_failure(sd_bus_message* call, const Failure& failure) {
  // The %s format keeps a message holding % signs from being read as a format.
  return sd_bus_reply_method_errorf(call, failure.name.c_str(), "%s", failure.message.c_str());
}

std::string unit_path(const std::string& name) {
  char* path = nullptr;
  if (sd_bus_path_encode(kUnitPrefix, name.c_str(), &path) < 0) return kUnitPrefix;
  std::string text = path;
  std::free(path);
  return text;
}

std::string unit_name_of(const char* path) {
  char* name = nullptr;
  // Zero from decode means the path is not under the prefix; both that and an error give an empty
  // name.
  if (sd_bus_path_decode(path, kUnitPrefix, &name) <= 0) return {};
  std::string text = name;
  std::free(name);
  return text;
}

std::string file_path_of(const StandinUnit& unit) {
  return unit.unit_file_path.empty() ? "/lib/systemd/system/" + unit.name : unit.unit_file_path;
}

int list_units(sd_bus_message* call, void* userdata, sd_bus_error*) {
  State& state = state_of(userdata);
  // Read in signature order (asas): states, then patterns; patterns only advance the message and
  // never filter, and only the states reach the log.
  const std::vector<std::string> states = read_texts(call);
  const std::vector<std::string> patterns = read_texts(call);
  if (auto failure = state.record(joined("ListUnitsByPatterns", states), "ListUnitsByPatterns")) {
    return answer_failure(call, *failure);
  }
  sd_bus_message* reply = nullptr;
  int r = sd_bus_message_new_method_return(call, &reply);
  // Each later step runs only while r is non-negative, so the first libsystemd error is kept and
  // returned to sd-bus.
  if (r >= 0) r = sd_bus_message_open_container(reply, 'a', "(ssssssouso)");
  {
    std::lock_guard lock(state.mutex);
    for (const StandinUnit& unit : state.units) {
      if (!unit.loaded || r < 0) continue;
      // No states takes every loaded unit; otherwise the active state must equal one of them, so
      // states {active} keeps only active units.
      bool wanted = states.empty();
      for (const std::string& wanted_state : states)
        wanted = wanted || wanted_state == unit.active_state;
      if (!wanted) continue;
      const std::string path = unit_path(unit.name);
      // The sub-state is running when active, else dead; the job id, type and path are 0, empty
      // and /.
      r = sd_bus_message_append(reply, "(ssssssouso)", unit.name.c_str(), unit.description.c_str(),
                                "loaded", unit.active_state.c_str(),
                                unit.active_state == "active" ? "running" : "dead", "",
                                path.c_str(), 0u, "", "/");
    }
  }
  if (r >= 0) r = sd_bus_message_close_container(reply);
  if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  return r < 0 ? r : 1;
}

int list_unit_files(sd_bus_message* call, void* userdata, sd_bus_error*) {
  State& state = state_of(userdata);
  (void)read_texts(call);
  (void)read_texts(call);
  if (auto failure = state.record("ListUnitFilesByPatterns", "ListUnitFilesByPatterns")) {
    return answer_failure(call, *failure);
  }
  sd_bus_message* reply = nullptr;
  int r = sd_bus_message_new_method_return(call, &reply);
  if (r >= 0) r = sd_bus_message_open_container(reply, 'a', "(ss)");
  {
    std::lock_guard lock(state.mutex);
    for (const StandinUnit& unit : state.units) {
      if (unit.unit_file_state.empty() || r < 0) continue;
      r = sd_bus_message_append(reply, "(ss)", file_path_of(unit).c_str(),
                                unit.unit_file_state.c_str());
    }
  }
  if (r >= 0) r = sd_bus_message_close_container(reply);
  if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  return r < 0 ? r : 1;
}

// Switches the files between enabled and disabled; the changes made.
std::vector<std::string> switch_files(State& state, const std::vector<std::string>& files,
                                      bool enable) {
  std::vector<std::string> changed;
  std::lock_guard lock(state.mutex);
  for (const std::string& file : files) {
    StandinUnit* unit = state.find(file);
    if (unit == nullptr) continue;
    // Only a unit in the opposite state changes; an unknown name, or a unit already in the target
    // state or in any other state, is left out of the reply.
    const std::string from = enable ? "disabled" : "enabled";
    if (unit->unit_file_state != from) continue;
    unit->unit_file_state = enable ? "enabled" : "disabled";
    changed.push_back(file);
  }
  return changed;
}

int append_changes(sd_bus_message* reply, const std::vector<std::string>& changed, bool enable) {
  int r = sd_bus_message_open_container(reply, 'a', "(sss)");
  for (const std::string& file : changed) {
    // An enable reports a symlink to the unit under /lib/systemd/system, a disable an unlink with
    // an empty destination.
    const std::string link = "/etc/systemd/system/multi-user.target.wants/" + file;
    if (r >= 0) {
      r = sd_bus_message_append(reply, "(sss)", enable ? "symlink" : "unlink", link.c_str(),
                                enable ? ("/lib/systemd/system/" + file).c_str() : "");
    }
  }
  if (r >= 0) r = sd_bus_message_close_container(reply);
  return r;
}

int change_files(sd_bus_message* call, void* userdata, bool enable) {
  State& state = state_of(userdata);
  // Only the file list is read; the trailing booleans stay unread.
  const std::vector<std::string> files = read_texts(call);
  const char* method = enable ? "EnableUnitFiles" : "DisableUnitFiles";
  if (auto failure = state.record(joined(method, files), method)) {
    return answer_failure(call, *failure);
  }
  const std::vector<std::string> changed = switch_files(state, files, enable);
  sd_bus_message* reply = nullptr;
  int r = sd_bus_message_new_method_return(call, &reply);
  // Only EnableUnitFiles' reply starts with a boolean, always true, per its ba(sss) signature.
  if (r >= 0 && enable) r = sd_bus_message_append(reply, "b", 1);
  if (r >= 0) r = append_changes(reply, changed, enable);
  if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  return r < 0 ? r : 1;
}

int enable_files(sd_bus_message* call, void* userdata, sd_bus_error*) {
  return change_files(call, userdata, true);
}

int disable_files(sd_bus_message* call, void* userdata, sd_bus_error*) {
  return change_files(call, userdata, false);
}

int reload(sd_bus_message* call, void* userdata, sd_bus_error*) {
  if (auto failure = state_of(userdata).record("Reload", "Reload")) {
    return answer_failure(call, *failure);
  }
  return sd_bus_reply_method_return(call, "");
}

// Answers the job's path first, then reports the job done, as systemd does.
int run_job(sd_bus_message* call, void* userdata, bool start) {
  State& state = state_of(userdata);
  const char* name = nullptr;
  const char* mode = nullptr;
  // A malformed call returns the read error before anything is logged.
  if (int r = sd_bus_message_read(call, "ss", &name, &mode); r < 0) return r;
  const char* method = start ? "StartUnit" : "StopUnit";
  if (auto failure = state.record(std::string(method) + " " + name + " " + mode, method)) {
    return answer_failure(call, *failure);
  }
  std::string result;
  std::uint32_t job = 0;
  {
    std::lock_guard lock(state.mutex);
    StandinUnit* unit = state.find(name);
    // An unknown unit answers NoSuchUnit after being logged, and uses up no job number.
    if (unit == nullptr) {
      return sd_bus_reply_method_errorf(call, "org.freedesktop.systemd1.NoSuchUnit",
                                        "Unit %s not loaded.", name);
    }
    result = unit->job_result;
    // Only a done result changes the unit: start makes it active, stop makes it inactive with main
    // PID 0; any other result leaves it as it was but still gets a job.
    if (result == "done") {
      unit->active_state = start ? "active" : "inactive";
      if (!start) unit->main_pid = 0;
    }
    job = state.next_job++;
  }
  const std::string job_path = "/org/freedesktop/systemd1/job/" + std::to_string(job);
  // With next_job at 1 the reply is .../job/1, and JobRemoved carries 1, that path, the unit name
  // and its job_result.
  int r = sd_bus_reply_method_return(call, "o", job_path.c_str());
  if (r >= 0) {
    r = sd_bus_emit_signal(sd_bus_message_get_bus(call), kManagerPath, kManagerInterface,
                           "JobRemoved", "uoss", job, job_path.c_str(), name, result.c_str());
  }
  return r < 0 ? r : 1;
}

int start_unit(sd_bus_message* call, void* userdata, sd_bus_error*) {
  return run_job(call, userdata, true);
}

int stop_unit(sd_bus_message* call, void* userdata, sd_bus_error*) {
  return run_job(call, userdata, false);
}

// Unit properties: the unit is found by its object path at every read.
template <typename Read>
int with_unit(const char* path, void* userdata, Read read) {
  State& state = state_of(userdata);
  std::lock_guard lock(state.mutex);
  StandinUnit* unit = state.find(unit_name_of(path));
  // The mutex stays held while read appends; a missing unit gives -ENOENT, which sd-bus reports as
  // an error for the read.
  return unit == nullptr ? -ENOENT : read(*unit);
}

// Any read of MainPID, a single Get included, is logged as GetAll <unit>; reads of the other two
// properties are not logged.
int main_pid(sd_bus*, const char* path, const char*, const char*, sd_bus_message* reply,
             void* userdata, sd_bus_error* error) {
  // GetAll reads MainPID first: this is where the read is counted.
  if (auto failure = state_of(userdata).record("GetAll " + unit_name_of(path), "GetAll")) {
    return sd_bus_error_set(error, failure->name.c_str(), failure->message.c_str());
  }
  return with_unit(path, userdata, [&](const StandinUnit& unit) {
    return sd_bus_message_append(reply, "u", unit.main_pid);
  });
}

int memory_current(sd_bus*, const char* path, const char*, const char*, sd_bus_message* reply,
                   void* userdata, sd_bus_error*) {
  return with_unit(path, userdata, [&](const StandinUnit& unit) {
    // An uncounted unit reports the largest 64-bit value, 18446744073709551615.
    return sd_bus_message_append(reply, "t",
                                 unit.memory.value_or(std::numeric_limits<std::uint64_t>::max()));
  });
}

int exec_start(sd_bus*, const char* path, const char*, const char*, sd_bus_message* reply,
               void* userdata, sd_bus_error*) {
  return with_unit(path, userdata, [&](const StandinUnit& unit) {
    // The outer array holds one entry when the unit has a program and is empty otherwise.
    int r = sd_bus_message_open_container(reply, 'a', "(sasbttttuii)");
    if (r >= 0 && !unit.program.empty()) {
      r = sd_bus_message_open_container(reply, 'r', "sasbttttuii");
      if (r >= 0) r = sd_bus_message_append(reply, "s", unit.program.c_str());
      if (r >= 0) r = sd_bus_message_open_container(reply, 'a', "s");
      for (const std::string& argument : unit.argv) {
        if (r >= 0) r = sd_bus_message_append(reply, "s", argument.c_str());
      }
      if (r >= 0) r = sd_bus_message_close_container(reply);
      if (r >= 0) {
        r = sd_bus_message_append(reply, "bttttuii", 0, std::uint64_t{0}, std::uint64_t{0},
                                  std::uint64_t{0}, std::uint64_t{0}, 0u, 0, 0);
      }
      if (r >= 0) r = sd_bus_message_close_container(reply);
    }
    if (r >= 0) r = sd_bus_message_close_container(reply);
    return r;
  });
}

// Object lookup for the fallback: only known, loaded units exist as objects, and State passes on
// as userdata to the property getters.
int find_unit(sd_bus*, const char* path, const char*, void* userdata, void** found, sd_bus_error*) {
  State& state = state_of(userdata);
  std::lock_guard lock(state.mutex);
  const StandinUnit* unit = state.find(unit_name_of(path));
  if (unit == nullptr || !unit->loaded) return 0;
  *found = userdata;
  return 1;
}

const sd_bus_vtable kManagerVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("ListUnitsByPatterns", "asas", "a(ssssssouso)", list_units, 0),
    SD_BUS_METHOD("ListUnitFilesByPatterns", "asas", "a(ss)", list_unit_files, 0),
    SD_BUS_METHOD("EnableUnitFiles", "asbb", "ba(sss)", enable_files, 0),
    SD_BUS_METHOD("DisableUnitFiles", "asb", "a(sss)", disable_files, 0),
    SD_BUS_METHOD("Reload", "", "", reload, 0),
    SD_BUS_METHOD("StartUnit", "ss", "o", start_unit, 0),
    SD_BUS_METHOD("StopUnit", "ss", "o", stop_unit, 0),
    SD_BUS_SIGNAL("JobRemoved", "uoss", 0),
    SD_BUS_VTABLE_END,
};

const sd_bus_vtable kServiceVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("MainPID", "u", main_pid, 0, 0),
    SD_BUS_PROPERTY("MemoryCurrent", "t", memory_current, 0, 0),
    SD_BUS_PROPERTY("ExecStart", "a(sasbttttuii)", exec_start, 0, 0),
    SD_BUS_VTABLE_END,
};

std::string error_text(const char* what, int r) {
  return std::string(what) + ": " + std::to_string(-r);
}

}  // namespace

std::expected<std::unique_ptr<StandinSystemd>, std::string> StandinSystemd::start(
    std::vector<StandinUnit> units) {
  auto state = std::make_unique<State>();
  state->units = std::move(units);
  int r = sd_bus_open_user(&state->bus);
  if (r < 0) return std::unexpected(error_text("no session bus (run under dbus-run-session)", r));
  r = sd_bus_add_object_vtable(state->bus, &state->manager_slot, kManagerPath, kManagerInterface,
                               kManagerVtable, state.get());
  if (r >= 0) {
    r = sd_bus_add_fallback_vtable(state->bus, &state->unit_slot, kUnitPrefix,
                                   "org.freedesktop.systemd1.Service", kServiceVtable, find_unit,
                                   state.get());
  }
  // Requested only once both vtables are registered; with flags 0 the request fails if another
  // owner holds the name.
  if (r >= 0) r = sd_bus_request_name(state->bus, "org.freedesktop.systemd1", 0);
  // The manager owns the state before the error check, so a failure after the bus opened still
  // runs the destructor, which releases the slots and the bus; no thread was started, so the join
  // is skipped.
  std::unique_ptr<StandinSystemd> manager(new StandinSystemd(std::move(state)));
  if (r < 0) return std::unexpected(error_text("cannot serve org.freedesktop.systemd1", r));
  State* running = manager->state_.get();
  // The thread keeps a raw State pointer, valid because the destructor joins the thread before
  // state_ is released.
  running->thread = std::thread([running] {
    while (!running->stopping) {
      // Each call handles at most one message; zero means nothing is pending, so it waits up to
      // 20,000 microseconds before rechecking stopping, and an error ends the loop.
      const int processed = sd_bus_process(running->bus, nullptr);
      if (processed < 0) break;
      if (processed == 0) sd_bus_wait(running->bus, 20'000);
    }
  });
  return manager;
}

StandinSystemd::StandinSystemd(std::unique_ptr<State> state) : state_(std::move(state)) {}

StandinSystemd::~StandinSystemd() {
  state_->stopping = true;
  if (state_->thread.joinable()) state_->thread.join();
  sd_bus_slot_unref(state_->unit_slot);
  sd_bus_slot_unref(state_->manager_slot);
  // Slots go before the bus, which is flushed so queued replies and signals are sent before it
  // closes.
  sd_bus_flush_close_unref(state_->bus);
}

std::optional<std::string> session_bus_address() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address == nullptr) return std::nullopt;
  return address;
}

std::string StandinSystemd::address() const {
  return session_bus_address().value_or("");
}

std::vector<std::string> StandinSystemd::calls() const {
  std::lock_guard lock(state_->mutex);
  // Accessors return copies made under the lock, so tests can read them while the bus thread may
  // still change state.
  return state_->calls;
}

std::vector<StandinUnit> StandinSystemd::units() const {
  std::lock_guard lock(state_->mutex);
  return state_->units;
}

void StandinSystemd::fail(const std::string& method, int nth, const std::string& error_name,
                          const std::string& message) {
  std::lock_guard lock(state_->mutex);
  // An nth of 0 or below is counted past zero and never fires.
  state_->failures.emplace(method, State::Failure{nth, error_name, message});
}

}  // namespace talvo::test
