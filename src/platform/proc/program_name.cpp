#include "platform/proc/program_name.h"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

namespace talvo::platform {
namespace {

// How one interpreter reads its options. In a bundle of one-letter options
// ("-Bc", "-ne"), a code letter means the code is on the command line (or
// read from standard input), so there is no script; a value letter takes
// the rest of the bundle, or the next argument when it ends the bundle.
struct Interpreter {
  std::string_view code_letters;
  std::string_view value_letters;
  std::vector<std::string_view> long_code;        // as code letters
  std::vector<std::string_view> long_with_value;  // take the next argument
};

const Interpreter kPython{"cm", "WX", {}, {"--check-hash-based-pycs"}};
const Interpreter kPerl{"eE", "IMm", {}, {}};
const Interpreter kRuby{"e", "IrCE", {}, {"--encoding"}};
const Interpreter kNode{
    "epi",
    "rC",
    {"--eval", "--print", "--interactive"},
    {"--require", "--import", "--loader", "--conditions", "--input-type", "--title"}};
const Interpreter kShell{"cs", "oO", {}, {"--rcfile", "--init-file"}};

// "python", "python3", "python3.11": the stem and a version, if any.
bool versioned(std::string_view name, std::string_view stem) {
  return name.starts_with(stem) &&
         name.substr(stem.size()).find_first_not_of("0123456789.") == std::string_view::npos;
}

const Interpreter* interpreter_of(std::string_view name) {
  if (versioned(name, "python")) return &kPython;
  if (versioned(name, "perl")) return &kPerl;
  if (versioned(name, "ruby")) return &kRuby;
  if (name == "node" || name == "nodejs") return &kNode;
  if (name == "sh" || name == "bash" || name == "dash" || name == "zsh") return &kShell;
  return nullptr;
}

bool listed(const std::vector<std::string_view>& options, std::string_view argument) {
  return std::ranges::find(options, argument) != options.end();
}

// What a bundle of one-letter options says.
enum class Bundle { options, takes_next, code };

Bundle read_bundle(const Interpreter& interpreter, std::string_view letters) {
  for (std::size_t at = 0; at < letters.size(); ++at) {
    if (interpreter.code_letters.find(letters[at]) != std::string_view::npos) return Bundle::code;
    if (interpreter.value_letters.find(letters[at]) != std::string_view::npos) {
      return at + 1 == letters.size() ? Bundle::takes_next : Bundle::options;
    }
  }
  return Bundle::options;
}

// The script argument: the first one that is not an option or an option's
// value; none when the options say there is no script.
std::optional<std::string_view> script_argument(const Interpreter& interpreter,
                                                const std::vector<std::string>& command_line) {
  for (std::size_t at = 1; at < command_line.size(); ++at) {
    const std::string_view argument = command_line[at];
    if (argument == "-") return std::nullopt;  // standard input
    if (argument == "--") {
      if (at + 1 < command_line.size()) return command_line[at + 1];
      return std::nullopt;
    }
    if (argument.starts_with("--")) {
      if (listed(interpreter.long_code, argument)) return std::nullopt;
      if (listed(interpreter.long_with_value, argument)) ++at;
      continue;
    }
    if (argument.size() > 1 && (argument[0] == '-' || argument[0] == '+')) {
      const Bundle bundle = read_bundle(interpreter, argument.substr(1));
      if (bundle == Bundle::code) return std::nullopt;
      if (bundle == Bundle::takes_next) ++at;
      continue;
    }
    return argument;
  }
  return std::nullopt;
}

std::optional<std::string_view> jar_argument(const std::vector<std::string>& command_line) {
  for (std::size_t at = 1; at + 1 < command_line.size(); ++at) {
    if (command_line[at] == "-jar") return command_line[at + 1];
  }
  return std::nullopt;
}

std::string_view file_name(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string program_name(std::string_view executable_name,
                         const std::vector<std::string>& command_line) {
  std::optional<std::string_view> script;
  if (executable_name == "java") {
    script = jar_argument(command_line);
  } else if (const Interpreter* interpreter = interpreter_of(executable_name)) {
    script = script_argument(*interpreter, command_line);
  }
  if (!script || file_name(*script).empty()) return std::string(executable_name);
  return fmt::format("{} ({})", file_name(*script), executable_name);
}

std::string program_name(const ProcessInfo& process) {
  return program_name(process.name, process.command_line);
}

std::string shown_command_line(const ProcessInfo& process) {
  if (process.command_line.empty()) return process.name;
  return fmt::format("{}", fmt::join(process.command_line, " "));
}

}  // namespace talvo::platform
