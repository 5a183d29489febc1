/*
 * Talks to systemd's manager over D-Bus to list service units and change them. open_bus connects,
 * and call_method sends one blocking call and turns its failure into an error text. The listing
 * combines ListUnitsByPatterns, ListUnitFilesByPatterns and an overlapped run of GetAll calls on
 * each unit's object. A change enables or disables a unit file, reloads only when files changed,
 * then runs a start or stop job and waits for its JobRemoved signal. Each entry point that talks
 * to the manager opens its own bus, so calls share no connection.
 */
#include "platform/system/systemd_units.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "platform/base/os_error.h"
#include "platform/base/unicode.h"
#include "platform/files/file_read.h"
#include "platform/proc/proc_text.h"
#include "platform/system/sd_bus_owner.h"

namespace talvo::platform {
namespace {

constexpr const char* kManagerName = "org.freedesktop.systemd1";
constexpr const char* kManagerPath = "/org/freedesktop/systemd1";
constexpr const char* kManagerInterface = "org.freedesktop.systemd1.Manager";
constexpr const char* kServiceInterface = "org.freedesktop.systemd1.Service";
constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";
constexpr std::string_view kNoSystemd = "systemd ne fonctionne pas sur ce système";
constexpr const char* kServicePattern = "*.service";
// The bus daemon limits the replies one connection may wait for at once.
constexpr std::size_t kRepliesInFlight = 64;
// The whole wait for one start or stop job; after 120 s run_job returns a timeout text.
constexpr std::chrono::seconds kJobTimeLimit{120};
// Cap passed to read_file for each unit file: 1,048,576 bytes.
constexpr std::size_t kUnitFileCap = 1u << 20;

using Texts = std::vector<std::string>;
using Append = std::function<int(sd_bus_message*)>;

// sd-bus codes are negative errno values, so they are negated before being turned into text:
// -ENOENT gives ENOENT's text.
std::string unreadable(int code) {
  return fmt::format("réponse de systemd illisible : {}", os_error_text(-code));
}

// Three cases, in order: the bus has no owner for the manager's name, which means no systemd; the
// manager answered with an error, which is quoted; or no error reply was set, so only the code
// explains the failure.
std::string call_failure(const BusError& error, int code) {
  if (error.has_name(SD_BUS_ERROR_SERVICE_UNKNOWN) ||
      error.has_name(SD_BUS_ERROR_NAME_HAS_NO_OWNER)) {
    return fmt::format("{} (aucun gestionnaire de services sur le bus : {})", kNoSystemd,
                       error.message());
  }
  if (error.is_set()) return fmt::format("systemd a refusé : {}", error.message());
  return fmt::format("systemd ne répond pas : {}", os_error_text(-code));
}

std::expected<BusOwner, std::string> open_bus(const SystemdBus& where) {
  sd_bus* raw = nullptr;
  int r = 0;
  // An empty address means the system bus; any other address is connected as a client of a bus
  // daemon, not as a direct peer.
  if (where.address.empty()) {
    r = sd_bus_open_system(&raw);
  } else {
    r = sd_bus_new(&raw);
    // Each step runs only if the earlier ones succeeded, so the first failure code is the one
    // kept.
    if (r >= 0) r = sd_bus_set_address(raw, where.address.c_str());
    if (r >= 0) r = sd_bus_set_bus_client(raw, 1);
    if (r >= 0) r = sd_bus_start(raw);
  }
  // Wrapped before the check, so a connection made by sd_bus_new is released even when a later
  // step fails.
  BusOwner bus(raw);
  if (r < 0) {
    return std::unexpected(
        fmt::format("{} (bus système injoignable : {})", kNoSystemd, os_error_text(-r)));
  }
  return bus;
}

int append_texts(sd_bus_message* message, const Texts& texts) {
  // Always writes an array, even for an empty list, so the argument's place in the call is filled.
  int r = sd_bus_message_open_container(message, 'a', "s");
  for (const std::string& text : texts) {
    if (r >= 0) r = sd_bus_message_append(message, "s", text.c_str());
  }
  if (r >= 0) r = sd_bus_message_close_container(message);
  return r;
}

std::expected<MessageOwner, std::string> call_method(sd_bus* bus, const char* path,
                                                     const char* interface, const char* member,
                                                     const Append& append) {
  sd_bus_message* raw_request = nullptr;
  // The destination is always the manager's name; the path and interface come from the caller.
  int r = sd_bus_message_new_method_call(bus, &raw_request, kManagerName, path, interface, member);
  // Owned at once, so the request is freed on every return below.
  MessageOwner request(raw_request);
  // The manager is never started on demand: a bus whose own files would start
  // one (a session bus) must answer that there is none.
  if (r >= 0) r = sd_bus_message_set_auto_start(request.get(), 0);
  // append adds the call's arguments; an empty std::function adds none, as for Reload.
  if (r >= 0 && append) r = append(request.get());
  if (r < 0)
    return std::unexpected(fmt::format("appel à systemd impossible : {}", os_error_text(-r)));
  BusError error;
  sd_bus_message* raw_reply = nullptr;
  // A timeout of 0 makes sd_bus_call use the library default, and error receives any error reply
  // from the manager.
  r = sd_bus_call(bus, request.get(), 0, error.get(), &raw_reply);
  // Owned before the check, so any reply is freed on both paths.
  MessageOwner reply(raw_reply);
  if (r < 0) return std::unexpected(call_failure(error, r));
  return reply;
}

std::expected<MessageOwner, std::string> call_manager(sd_bus* bus, const char* member,
                                                      const Append& append = {}) {
  return call_method(bus, kManagerPath, kManagerInterface, member, append);
}

// One row of ListUnitsByPatterns.
struct LoadedUnit {
  std::string name;
  std::string description;
  std::string active_state;
  // The unit's D-Bus object, which read_all_facts sends GetAll to.
  std::string object_path;
};

// states filters by active state, with an empty list for all states; the pattern is always
// "*.service". Each ten-field struct of the reply is read in full, and only the name, description,
// active state and path are kept.
std::expected<std::vector<LoadedUnit>, std::string> list_loaded_units(sd_bus* bus,
                                                                      const Texts& states) {
  std::expected<MessageOwner, std::string> reply =
      call_manager(bus, "ListUnitsByPatterns", [&](sd_bus_message* message) {
        const int r = append_texts(message, states);
        return r < 0 ? r : append_texts(message, {kServicePattern});
      });
  if (!reply) return std::unexpected(std::move(reply.error()));
  sd_bus_message* message = reply->get();
  std::vector<LoadedUnit> units;
  int r = sd_bus_message_enter_container(message, 'a', "(ssssssouso)");
  while (r >= 0) {
    const char *name = nullptr, *description = nullptr, *load = nullptr, *active = nullptr;
    const char *sub = nullptr, *following = nullptr, *path = nullptr, *job_type = nullptr;
    const char* job_path = nullptr;
    std::uint32_t job_id = 0;
    r = sd_bus_message_read(message, "(ssssssouso)", &name, &description, &load, &active, &sub,
                            &following, &path, &job_id, &job_type, &job_path);
    // A read of 0 marks the end of the array, so the loop leaves with r non-negative and the
    // container is exited normally.
    if (r <= 0) break;
    // A unit that is only referenced, without a unit file, is no service.
    if (std::string_view(load) == "not-found") continue;
    units.push_back({name, description, active, path});
  }
  if (r >= 0) r = sd_bus_message_exit_container(message);
  if (r < 0) return std::unexpected(unreadable(r));
  return units;
}

// Unit file name to its state, from ListUnitFilesByPatterns; the paths too.
struct UnitFile {
  std::string path;
  std::string state;
};
using UnitFiles = std::unordered_map<std::string, UnitFile>;

// Asks for files in any state that match the service pattern; when a name repeats, emplace keeps
// the first entry and never overwrites it.
std::expected<UnitFiles, std::string> list_unit_files(sd_bus* bus) {
  std::expected<MessageOwner, std::string> reply =
      call_manager(bus, "ListUnitFilesByPatterns", [](sd_bus_message* message) {
        const int r = append_texts(message, {});
        return r < 0 ? r : append_texts(message, {kServicePattern});
      });
  if (!reply) return std::unexpected(std::move(reply.error()));
  sd_bus_message* message = reply->get();
  UnitFiles files;
  int r = sd_bus_message_enter_container(message, 'a', "(ss)");
  while (r >= 0) {
    const char *path = nullptr, *state = nullptr;
    r = sd_bus_message_read(message, "(ss)", &path, &state);
    if (r <= 0) break;
    const std::string name = std::filesystem::path(path).filename().string();
    files.emplace(name, UnitFile{path, state});
  }
  if (r >= 0) r = sd_bus_message_exit_container(message);
  if (r < 0) return std::unexpected(unreadable(r));
  return files;
}

// "name@instance.service" is installed as "name@.service".
std::string template_of(std::string_view name) {
  const std::size_t at = name.find('@');
  if (at == std::string_view::npos) return std::string(name);
  return std::string(name.substr(0, at + 1)) + ".service";
}

std::string state_of(const UnitFiles& files, const std::string& name) {
  auto found = files.find(name);
  // A miss retries with the template name, so an instance gets its template's state; a name
  // without '@' looks up the same key twice and gives the empty text.
  if (found == files.end()) found = files.find(template_of(name));
  return found == files.end() ? std::string() : found->second.state;
}

// What a service's properties say of its process and command.
struct ServiceFacts {
  // 0 unless MainPID was read from the answer.
  std::uint32_t main_pid = 0;
  // Empty unless MemoryCurrent was read and was not the largest 64-bit value.
  std::optional<std::uint64_t> memory;
  std::string command;
};

struct Strv {
  // A null-terminated array of malloc'd strings, as sd_bus_message_read_strv returns it; the
  // destructor frees each string and then the array, and does nothing if none was read.
  char** items = nullptr;
  ~Strv() {
    if (items == nullptr) return;
    for (char** item = items; *item != nullptr; ++item) std::free(*item);
    std::free(items);
  }
};

std::string joined_command(const char* program, char** argv) {
  std::string command = program;
  // argv[0] is skipped since program already names the executable: program "/usr/sbin/sshd" with
  // argv {"sshd", "-D"} gives "/usr/sbin/sshd -D"; a null or empty argv gives the program alone.
  if (argv == nullptr || argv[0] == nullptr) return command;
  for (char** argument = argv + 1; *argument != nullptr; ++argument) {
    command += ' ';
    command += *argument;
  }
  return command;
}

// The first command line of an ExecStart value, a(sasbttttuii).
int read_exec_start(sd_bus_message* message, std::string& command) {
  // ExecStart is a variant holding an array of structs, one per command line; both containers are
  // entered here and left at the end.
  int r = sd_bus_message_enter_container(message, 'v', "a(sasbttttuii)");
  if (r >= 0) r = sd_bus_message_enter_container(message, 'a', "(sasbttttuii)");
  bool first = true;
  while (r >= 0) {
    // Every entry is entered, not just the first, so the reader walks past the whole array;
    // entering returns 0 once the array is exhausted.
    r = sd_bus_message_enter_container(message, 'r', "sasbttttuii");
    if (r <= 0) break;
    const char* program = nullptr;
    Strv argv;
    r = sd_bus_message_read(message, "s", &program);
    if (r >= 0) r = sd_bus_message_read_strv(message, &argv.items);
    if (r >= 0) r = sd_bus_message_skip(message, "bttttuii");
    if (r >= 0) r = sd_bus_message_exit_container(message);
    // Only the first command line is kept, joined with its arguments; argv's strings are freed at
    // the end of each pass.
    if (r >= 0 && first) command = joined_command(program, argv.items);
    first = false;
  }
  // Leaves the array and then the variant, which puts the message at the next dictionary entry.
  if (r >= 0) r = sd_bus_message_exit_container(message);
  if (r >= 0) r = sd_bus_message_exit_container(message);
  return r;
}

// Each value must be consumed in full, known or not, so the caller's walk through the dictionary
// stays in step; unknown keys are skipped as whole variants.
int read_property(sd_bus_message* message, std::string_view key, ServiceFacts& facts) {
  if (key == "MainPID") return sd_bus_message_read(message, "v", "u", &facts.main_pid);
  if (key == "MemoryCurrent") {
    std::uint64_t bytes = 0;
    const int r = sd_bus_message_read(message, "v", "t", &bytes);
    // The largest 64-bit value is not stored as a byte count, so memory stays empty.
    if (r >= 0 && bytes != std::numeric_limits<std::uint64_t>::max()) facts.memory = bytes;
    return r;
  }
  if (key == "ExecStart") return read_exec_start(message, facts.command);
  return sd_bus_message_skip(message, "v");
}

int read_service_facts(sd_bus_message* message, ServiceFacts& facts) {
  // The GetAll answer is a{sv}: each entry is entered, its key read and its value handed to
  // read_property, and entering returns 0 after the last entry.
  int r = sd_bus_message_enter_container(message, 'a', "{sv}");
  while (r >= 0) {
    r = sd_bus_message_enter_container(message, 'e', "sv");
    if (r <= 0) break;
    const char* key = nullptr;
    r = sd_bus_message_read(message, "s", &key);
    if (r >= 0) r = read_property(message, key, facts);
    if (r >= 0) r = sd_bus_message_exit_container(message);
  }
  if (r >= 0) r = sd_bus_message_exit_container(message);
  return r;
}

// One GetAll in flight: where its answer goes.
struct PendingFacts {
  ServiceFacts facts;
  // Set when the reply was an error or unreadable; read_all_facts disregards it when vanished is
  // set.
  std::optional<std::string> failure;
  bool vanished = false;  // the unit went away between the listing and the call
  // Points at read_all_facts' counter, which the callback lowers by one for each reply.
  std::size_t* in_flight = nullptr;
};

// Lowers the counter first, so even a throwing or unreadable reply counts as answered and
// read_all_facts' loop can end. NoSuchUnit or an unknown object marks the unit vanished, and any
// error or unreadable body sets failure.
int on_service_facts(sd_bus_message* reply, void* userdata, sd_bus_error*) noexcept {
  auto* pending = static_cast<PendingFacts*>(userdata);
  --*pending->in_flight;
  try {
    if (sd_bus_message_is_method_error(reply, nullptr)) {
      const sd_bus_error* error = sd_bus_message_get_error(reply);
      pending->vanished = sd_bus_error_has_name(error, "org.freedesktop.systemd1.NoSuchUnit") ||
                          sd_bus_error_has_name(error, SD_BUS_ERROR_UNKNOWN_OBJECT);
      pending->failure = fmt::format("systemd a refusé : {}", error->message ? error->message : "");
    } else if (const int r = read_service_facts(reply, pending->facts); r < 0) {
      pending->failure = unreadable(r);
    }
  } catch (...) {
    pending->failure = "réponse de systemd illisible";
  }
  return 0;
}

// The properties of every unit, asked a few dozen at a time so that the
// round trips overlap.
std::expected<std::vector<PendingFacts>, std::string> read_all_facts(
    sd_bus* bus, const std::vector<LoadedUnit>& units) {
  // Sized once and never resized, so the addresses handed to the callbacks stay valid while calls
  // are outstanding.
  std::vector<PendingFacts> pending(units.size());
  std::size_t in_flight = 0;
  std::size_t next = 0;
  // Runs until every unit has had a call sent and every sent call has been answered.
  while (next < units.size() || in_flight > 0) {
    // Keeps at most 64 calls outstanding: with 150 units, the first pass sends 64, and each later
    // pass tops up as replies lower the counter.
    while (next < units.size() && in_flight < kRepliesInFlight) {
      pending[next].in_flight = &in_flight;
      // A null slot leaves each pending call owned by the bus itself until its reply arrives.
      const int r = sd_bus_call_method_async(
          bus, nullptr, kManagerName, units[next].object_path.c_str(), kPropertiesInterface,
          "GetAll", on_service_facts, &pending[next], "s", kServiceInterface);
      if (r < 0) return std::unexpected(call_failure(BusError(), r));
      ++in_flight;
      ++next;
    }
    int r = sd_bus_process(bus, nullptr);
    // Nothing was processed, so this blocks until the bus has data; the largest value means no
    // timeout.
    if (r == 0) r = sd_bus_wait(bus, std::numeric_limits<std::uint64_t>::max());
    if (r < 0) return std::unexpected(call_failure(BusError(), r));
  }
  for (const PendingFacts& facts : pending) {
    // Any failure fails the whole listing unless its unit vanished, since read_service_units skips
    // those units.
    if (facts.failure && !facts.vanished) return std::unexpected(*facts.failure);
  }
  return pending;
}

// Unit files name their program after prefixes such as "-" or "@".
std::string_view without_exec_prefixes(std::string_view command) {
  // Strips any run of these characters: "-@/usr/bin/foo --x" gives "/usr/bin/foo --x".
  while (!command.empty() &&
         std::string_view("-@:+!|").find(command.front()) != std::string_view::npos) {
    command.remove_prefix(1);
  }
  return command;
}

// Description and first ExecStart of a unit file that is not loaded.
struct UnitFileFacts {
  std::string description;
  std::string command;
};

UnitFileFacts read_unit_file(const std::string& path) {
  UnitFileFacts facts;
  // A file that cannot be read yields empty facts rather than an error.
  const std::expected<std::string, ReadFailure> text = read_file(path, {.cap = kUnitFileCap});
  if (!text) return facts;
  std::string_view section;
  for (std::string_view line : text_lines(*text)) {
    line = trim_blanks(line);
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    if (line.front() == '[') {
      // The whole bracketed line is kept, so only lines that are exactly "[Unit]" or "[Service]"
      // after trimming select the keys below.
      section = line;
      continue;
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = trim_blanks(line.substr(0, equals));
    const std::string_view value = trim_blanks(line.substr(equals + 1));
    // Only the first Description and the first ExecStart are kept.
    if (section == "[Unit]" && key == "Description" && facts.description.empty()) {
      facts.description = replace_invalid_utf8(value);
    }
    if (section == "[Service]" && key == "ExecStart" && facts.command.empty()) {
      facts.command = replace_invalid_utf8(without_exec_prefixes(value));
    }
  }
  return facts;
}

// running is true only for the active state "active"; the start mode comes from the unit's file
// state or its template's, and the process id, command and memory come from its GetAll answer.
ServiceUnit loaded_unit(const LoadedUnit& unit, const PendingFacts& facts, const UnitFiles& files) {
  return ServiceUnit{
      .name = unit.name,
      .display = unit.description,
      .description = {},
      .running = unit.active_state == "active",
      .start_mode = std::string(start_mode_of_unit_file(state_of(files, unit.name))),
      .process_id = facts.facts.main_pid,
      .path = facts.facts.command,
      .memory_bytes = facts.facts.memory,
  };
}

bool is_template(std::string_view name) {
  return name.ends_with("@.service");
}

// Installed services that nothing has loaded: stopped, described by their file.
void add_unloaded_units(const UnitFiles& files, const std::unordered_set<std::string>& loaded,
                        std::vector<ServiceUnit>& units) {
  std::vector<std::pair<std::string, const UnitFile*>> unloaded;
  for (const auto& [name, file] : files) {
    // Templates are left out since only instances run, and loaded names are left out so that no
    // unit appears twice.
    if (!name.ends_with(".service") || is_template(name) || loaded.contains(name)) continue;
    unloaded.emplace_back(name, &file);
  }
  // Sorts by name; names are unique map keys, so the pointers never decide the order.
  std::sort(unloaded.begin(), unloaded.end());
  for (const auto& [name, file] : unloaded) {
    const UnitFileFacts facts =
        file->state.starts_with("masked") ? UnitFileFacts{} : read_unit_file(file->path);
    units.push_back(ServiceUnit{
        .name = replace_invalid_utf8(name),
        .display = facts.description,
        .description = {},
        .running = false,
        .start_mode = std::string(start_mode_of_unit_file(file->state)),
        .process_id = 0,
        .path = facts.command,
        .memory_bytes = std::nullopt,
    });
  }
}

// Changes the unit file's state; true when the manager changed anything.
std::expected<bool, std::string> set_unit_file(sd_bus* bus, const std::string& name, bool enable) {
  // EnableUnitFiles takes the file list and two flags, DisableUnitFiles the list and one flag;
  // every flag is false.
  std::expected<MessageOwner, std::string> reply = call_manager(
      bus, enable ? "EnableUnitFiles" : "DisableUnitFiles", [&](sd_bus_message* message) {
        const int r = append_texts(message, {name});
        if (r < 0) return r;
        return enable ? sd_bus_message_append(message, "bb", 0, 0)
                      : sd_bus_message_append(message, "b", 0);
      });
  if (!reply) return std::unexpected(std::move(reply.error()));
  sd_bus_message* message = reply->get();
  int r = 0;
  // Only EnableUnitFiles' reply opens with a boolean, which is read just to step past it.
  if (enable) {
    int carries_install_info = 0;
    r = sd_bus_message_read(message, "b", &carries_install_info);
  }
  std::size_t changes = 0;
  if (r >= 0) r = sd_bus_message_enter_container(message, 'a', "(sss)");
  while (r >= 0) {
    const char *type = nullptr, *file = nullptr, *destination = nullptr;
    r = sd_bus_message_read(message, "(sss)", &type, &file, &destination);
    if (r <= 0) break;
    ++changes;
  }
  if (r >= 0) r = sd_bus_message_exit_container(message);
  if (r < 0) return std::unexpected(unreadable(r));
  // True when the manager listed at least one change; an empty list gives false.
  return changes > 0;
}

std::expected<void, std::string> set_unit_file_and_reload(sd_bus* bus, const std::string& name,
                                                          bool enable) {
  const std::expected<bool, std::string> changed = set_unit_file(bus, name, enable);
  if (!changed) return std::unexpected(changed.error());
  // No file changed, so the Reload round trip is skipped.
  if (!*changed) return {};
  const std::expected<MessageOwner, std::string> reloaded = call_manager(bus, "Reload");
  if (!reloaded) return std::unexpected(reloaded.error());
  return {};
}

// The jobs the manager reported as finished, with their results.
struct FinishedJobs {
  std::vector<std::pair<std::string, std::string>> jobs;

  std::optional<std::string> result_of(std::string_view job) const {
    for (const auto& [path, result] : jobs) {
      if (path == job) return result;
    }
    return std::nullopt;
  }
};

// Records each JobRemoved signal as a job path and result, whatever the job. Exceptions are caught
// because the C library calls this, and a record lost that way leaves run_job waiting until its
// time limit.
int on_job_removed(sd_bus_message* signal, void* userdata, sd_bus_error*) noexcept {
  std::uint32_t id = 0;
  const char *job = nullptr, *unit = nullptr, *result = nullptr;
  if (sd_bus_message_read(signal, "uoss", &id, &job, &unit, &result) < 0) return 0;
  try {
    static_cast<FinishedJobs*>(userdata)->jobs.emplace_back(job, result);
  } catch (...) {
  }
  return 0;
}

// Starts or stops the unit and waits until the manager reports the job done.
std::expected<void, std::string> run_job(sd_bus* bus, const char* method, const std::string& name,
                                         std::string_view what) {
  FinishedJobs finished;
  sd_bus_slot* raw_slot = nullptr;
  // The match is added before the start or stop call, so a job that ends before the reply is read
  // still has its signal recorded.
  int r = sd_bus_match_signal(bus, &raw_slot, kManagerName, kManagerPath, kManagerInterface,
                              "JobRemoved", on_job_removed, &finished);
  // Owning the slot removes the match on every return path.
  const SlotOwner slot(raw_slot);
  if (r < 0) return std::unexpected(call_failure(BusError(), r));
  const std::expected<MessageOwner, std::string> reply =
      call_manager(bus, method, [&](sd_bus_message* message) {
        return sd_bus_message_append(message, "ss", name.c_str(), "replace");
      });
  if (!reply) return std::unexpected(reply.error());
  const char* job_path = nullptr;
  r = sd_bus_message_read(reply->get(), "o", &job_path);
  if (r < 0) return std::unexpected(unreadable(r));
  const std::string job = job_path;

  const auto deadline = std::chrono::steady_clock::now() + kJobTimeLimit;
  for (;;) {
    // Results are checked before each processing step, so a signal recorded during the call ends
    // the loop at once; any result other than "done" is a failure.
    if (const std::optional<std::string> result = finished.result_of(job)) {
      if (*result == "done") return {};
      return std::unexpected(
          fmt::format("{} de {} a échoué (résultat de systemd : {})", what, name, *result));
    }
    r = sd_bus_process(bus, nullptr);
    if (r < 0) return std::unexpected(call_failure(BusError(), r));
    // Something was processed and more may be queued, so the results are checked again before any
    // wait.
    if (r > 0) continue;
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) {
      return std::unexpected(
          fmt::format("{} de {} n'est pas terminé après {} s", what, name, kJobTimeLimit.count()));
    }
    // The wait is bounded by the time left: 30 s into the 120 s limit, sd_bus_wait gets 90,000,000
    // microseconds.
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(left).count();
    r = sd_bus_wait(bus, static_cast<std::uint64_t>(micros));
    if (r < 0) return std::unexpected(call_failure(BusError(), r));
  }
}

}  // namespace

// Enabled or linked states, including their runtime forms, give "Auto"; disabled and masked give
// "Disabled"; every other state, including the empty text for an unknown unit, gives "Manual".
std::string_view start_mode_of_unit_file(std::string_view unit_file_state) {
  if (unit_file_state == "enabled" || unit_file_state == "enabled-runtime" ||
      unit_file_state == "linked" || unit_file_state == "linked-runtime") {
    return "Auto";
  }
  if (unit_file_state == "disabled" || unit_file_state == "masked" ||
      unit_file_state == "masked-runtime") {
    return "Disabled";
  }
  return "Manual";
}

// Lists loaded units, then unit files, then each loaded unit's properties, which line up by index
// with the listing. Vanished units are dropped, and loaded units keep the manager's order,
// followed by unloaded ones sorted by name.
std::expected<std::vector<ServiceUnit>, std::string> read_service_units(const SystemdBus& where) {
  std::expected<BusOwner, std::string> bus = open_bus(where);
  if (!bus) return std::unexpected(std::move(bus.error()));
  std::expected<std::vector<LoadedUnit>, std::string> loaded = list_loaded_units(bus->get(), {});
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  std::expected<UnitFiles, std::string> files = list_unit_files(bus->get());
  if (!files) return std::unexpected(std::move(files.error()));
  std::expected<std::vector<PendingFacts>, std::string> facts = read_all_facts(bus->get(), *loaded);
  if (!facts) return std::unexpected(std::move(facts.error()));

  std::vector<ServiceUnit> units;
  std::unordered_set<std::string> loaded_names;
  for (std::size_t i = 0; i < loaded->size(); ++i) {
    if ((*facts)[i].vanished) continue;
    units.push_back(loaded_unit((*loaded)[i], (*facts)[i], *files));
    loaded_names.insert((*loaded)[i].name);
  }
  add_unloaded_units(*files, loaded_names, units);
  return units;
}

// Counts loaded service units in the active state "active"; units marked not-found are excluded by
// the listing.
std::expected<std::uint32_t, std::string> count_running_service_units(const SystemdBus& where) {
  std::expected<BusOwner, std::string> bus = open_bus(where);
  if (!bus) return std::unexpected(std::move(bus.error()));
  const std::expected<std::vector<LoadedUnit>, std::string> active =
      list_loaded_units(bus->get(), {"active"});
  if (!active) return std::unexpected(active.error());
  return static_cast<std::uint32_t>(active->size());
}

// With stop set, start_type is ignored: the file is disabled, then the stop job runs. "Automatic"
// enables and then starts and waits, "Disabled" only disables and leaves a running unit running,
// and any other start type changes nothing.
std::expected<void, std::string> change_service_unit(std::string_view name, bool stop,
                                                     std::string_view start_type,
                                                     const SystemdBus& where) {
  std::expected<BusOwner, std::string> bus = open_bus(where);
  if (!bus) return std::unexpected(std::move(bus.error()));
  const std::string unit(name);
  if (stop) {
    if (auto disabled = set_unit_file_and_reload(bus->get(), unit, false); !disabled) {
      return disabled;
    }
    return run_job(bus->get(), "StopUnit", unit, "l'arrêt");
  }
  if (start_type == "Automatic") {
    if (auto enabled = set_unit_file_and_reload(bus->get(), unit, true); !enabled) return enabled;
    return run_job(bus->get(), "StartUnit", unit, "le démarrage");
  }
  if (start_type == "Disabled") return set_unit_file_and_reload(bus->get(), unit, false);
  return {};
}

}  // namespace talvo::platform
