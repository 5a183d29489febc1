/*
 * Asks the systemd manager over sd-bus which service units it has loaded, then reads each one's
 * main process, memory and first command line. list_loaded_units makes one blocking
 * ListUnitsByPatterns call. read_all_facts then sends one asynchronous Properties.GetAll per unit,
 * at most kRepliesInFlight at once, and drives the bus until every reply has come. Each reply
 * lands in on_service_facts, which decodes it into the PendingFacts given as userdata and lowers
 * the in-flight counter owned by read_all_facts.
 */
#include "platform/system/systemd_loaded_units.h"

#include <cstdlib>
#include <limits>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace talvo::platform::systemd {
namespace {

constexpr const char* kServiceInterface = "org.freedesktop.systemd1.Service";
constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";
// The bus daemon limits the replies one connection may wait for at once.
constexpr std::size_t kRepliesInFlight = 64;

// Owns the NULL-terminated string array that sd_bus_message_read_strv allocates. Each string, then
// the array, is freed when a record's reading ends, even after a failed read.
struct Strv {
  char** items = nullptr;
  ~Strv() {
    if (items == nullptr) return;
    for (char** item = items; *item != nullptr; ++item) std::free(*item);
    std::free(items);
  }
};

// argv[0] is left out and the program path takes its place: "/usr/sbin/cupsd" with {"cupsd", "-l"}
// gives "/usr/sbin/cupsd -l". An empty argv gives the path alone.
std::string joined_command(const char* program, char** argv) {
  std::string command = program;
  if (argv == nullptr || argv[0] == nullptr) return command;
  for (char** argument = argv + 1; *argument != nullptr; ++argument) {
    command += ' ';
    command += *argument;
  }
  return command;
}

// The first command line of an ExecStart value, a(sasbttttuii).
int read_exec_start(sd_bus_message* message, std::string& command) {
  // The value is a variant around an array of records. Every record is read through, even those
  // after the first, so that the message is left at the next property.
  int r = sd_bus_message_enter_container(message, 'v', "a(sasbttttuii)");
  if (r >= 0) r = sd_bus_message_enter_container(message, 'a', "(sasbttttuii)");
  bool first = true;
  while (r >= 0) {
    r = sd_bus_message_enter_container(message, 'r', "sasbttttuii");
    // Zero means the array has ended; a negative code is a decoding failure.
    if (r <= 0) break;
    const char* program = nullptr;
    Strv argv;
    r = sd_bus_message_read(message, "s", &program);
    if (r >= 0) r = sd_bus_message_read_strv(message, &argv.items);
    if (r >= 0) r = sd_bus_message_skip(message, "bttttuii");
    if (r >= 0) r = sd_bus_message_exit_container(message);
    // Only the first record sets the command; a unit with no ExecStart record keeps an empty
    // command.
    if (r >= 0 && first) command = joined_command(program, argv.items);
    first = false;
  }
  if (r >= 0) r = sd_bus_message_exit_container(message);
  if (r >= 0) r = sd_bus_message_exit_container(message);
  return r;
}

int read_property(sd_bus_message* message, std::string_view key, ServiceFacts& facts) {
  // Each value comes wrapped in a variant of the expected type. A key with no match has its
  // variant skipped whole, so the next key can still be read.
  if (key == "MainPID") return sd_bus_message_read(message, "v", "u", &facts.main_pid);
  if (key == "MemoryCurrent") {
    std::uint64_t bytes = 0;
    const int r = sd_bus_message_read(message, "v", "t", &bytes);
    // The maximum value is kept as none rather than as a byte count.
    if (r >= 0 && bytes != std::numeric_limits<std::uint64_t>::max()) facts.memory = bytes;
    return r;
  }
  if (key == "ExecStart") return read_exec_start(message, facts.command);
  return sd_bus_message_skip(message, "v");
}

int read_service_facts(sd_bus_message* message, ServiceFacts& facts) {
  // The GetAll answer is one a{sv} dictionary: each entry is a key, then its variant. Any negative
  // code stops the reading and is returned.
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

int on_service_facts(sd_bus_message* reply, void* userdata, sd_bus_error*) noexcept {
  auto* pending = static_cast<PendingFacts*>(userdata);
  // Lowered first, before anything that can fail or throw, so read_all_facts counts the reply as
  // arrived whatever it holds.
  --*pending->in_flight;
  try {
    if (sd_bus_message_is_method_error(reply, nullptr)) {
      const sd_bus_error* error = sd_bus_message_get_error(reply);
      // A unit gone since the listing answers NoSuchUnit or an unknown object. The failure is
      // still stored, but marked so that read_all_facts ignores it.
      pending->vanished = sd_bus_error_has_name(error, "org.freedesktop.systemd1.NoSuchUnit") ||
                          sd_bus_error_has_name(error, SD_BUS_ERROR_UNKNOWN_OBJECT);
      pending->failure = fmt::format("systemd a refusé : {}", error->message ? error->message : "");
    } else if (const int r = read_service_facts(reply, pending->facts); r < 0) {
      pending->failure = unreadable(r);
    }
  } catch (...) {
    pending->failure = "réponse de systemd illisible";
  }
  // Returning 0 tells sd-bus the reply was handled; failures travel in the PendingFacts instead.
  return 0;
}

}  // namespace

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
    // Zero marks the end of the array. Of the ten fields, only the name, description, active state
    // and object path are kept.
    if (r <= 0) break;
    // A unit that is only referenced, without a unit file, is no service.
    if (std::string_view(load) == "not-found") continue;
    units.push_back({name, description, active, path});
  }
  if (r >= 0) r = sd_bus_message_exit_container(message);
  if (r < 0) return std::unexpected(unreadable(r));
  return units;
}

std::expected<std::vector<PendingFacts>, std::string> read_all_facts(
    sd_bus* bus, const std::vector<LoadedUnit>& units) {
  // Sized once before any call, so the addresses handed out as userdata stay valid while replies
  // arrive.
  std::vector<PendingFacts> pending(units.size());
  std::size_t in_flight = 0;
  std::size_t next = 0;
  while (next < units.size() || in_flight > 0) {
    // Tops the calls up to the limit. With 150 units, 64 go out at once, and each reply that
    // arrives frees a place for the next unit.
    while (next < units.size() && in_flight < kRepliesInFlight) {
      pending[next].in_flight = &in_flight;
      const int r = sd_bus_call_method_async(
          bus, nullptr, kManagerName, units[next].object_path.c_str(), kPropertiesInterface,
          "GetAll", on_service_facts, &pending[next], "s", kServiceInterface);
      if (r < 0) return std::unexpected(call_failure(BusError(), r));
      ++in_flight;
      ++next;
    }
    // sd_bus_process handles at most one message and returns 0 when nothing is waiting; only then
    // does the loop block in sd_bus_wait, with no time limit.
    int r = sd_bus_process(bus, nullptr);
    if (r == 0) r = sd_bus_wait(bus, std::numeric_limits<std::uint64_t>::max());
    if (r < 0) return std::unexpected(call_failure(BusError(), r));
  }
  // The result follows the order of units. Vanished units stay in it with their failure set and
  // empty facts; any other failure fails the whole read.
  for (const PendingFacts& facts : pending) {
    if (facts.failure && !facts.vanished) return std::unexpected(*facts.failure);
  }
  return pending;
}

}  // namespace talvo::platform::systemd
