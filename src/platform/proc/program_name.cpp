#include "platform/proc/program_name.h"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

namespace talvo::platform {
namespace {

// What a bundle of one-letter options says.
enum class Bundle { options, takes_next, code };

struct Interpreter;
using BundleReader = Bundle (*)(const Interpreter&, std::string_view letters);

// How one interpreter reads its options. In a bundle of one-letter options
// ("-Bc", "-ne"), a code letter means the code is on the command line (or
// read from standard input), so there is no script; a value letter takes
// the rest of the bundle, or the next argument when it ends the bundle.
struct Interpreter {
  std::string_view code_letters;
  std::string_view value_letters;
  std::vector<std::string_view> long_code;        // as code letters
  std::vector<std::string_view> long_with_value;  // take the next argument
  BundleReader read_bundle;
};

Bundle read_plain_bundle(const Interpreter& interpreter, std::string_view letters) {
  for (std::size_t at = 0; at < letters.size(); ++at) {
    if (interpreter.code_letters.find(letters[at]) != std::string_view::npos) return Bundle::code;
    if (interpreter.value_letters.find(letters[at]) != std::string_view::npos) {
      return at + 1 == letters.size() ? Bundle::takes_next : Bundle::options;
    }
  }
  return Bundle::options;
}

// Where perl reads on after -0 or -l and their octal digits: -0 takes up to
// three after itself, -l up to three (four from a leading 0).
std::size_t perl_octal_end(std::string_view letters, std::size_t at) {
  std::size_t most = 3;
  if (letters[at] == 'l' && at + 1 < letters.size() && letters[at + 1] == '0') most = 4;
  std::size_t end = at + 1;
  while (end < letters.size() && end - at <= most && letters[end] >= '0' && letters[end] <= '7') {
    ++end;
  }
  return end;
}

// Perl's own reading: -e/-E as a letter of the bundle are code; -C, -i, -x,
// -D, -F, -M, -m and -V take the rest of the bundle ("-i.bak", "-CSDE"),
// -I that or the next argument; -d takes the rest only after ':' or '='
// ("-d:Trace", "-dt:Trace"); -0x takes the rest, -0 and -l their octal
// digits and read on.
Bundle read_perl_bundle(const Interpreter&, std::string_view letters) {
  constexpr std::string_view kTakeTheRest = "CixDFMmV";
  for (std::size_t at = 0; at < letters.size(); ++at) {
    const char letter = letters[at];
    if (letter == 'e' || letter == 'E') return Bundle::code;
    if (letter == 'I') return at + 1 == letters.size() ? Bundle::takes_next : Bundle::options;
    if (kTakeTheRest.find(letter) != std::string_view::npos) return Bundle::options;
    if (letter == 'd') {
      const std::size_t value = letters.substr(at + 1).starts_with('t') ? at + 2 : at + 1;
      if (value < letters.size() && (letters[value] == ':' || letters[value] == '=')) {
        return Bundle::options;
      }
      at = value - 1;
    } else if (letter == '0' && letters.substr(at + 1).starts_with('x')) {
      return Bundle::options;
    } else if (letter == '0' || letter == 'l') {
      at = perl_octal_end(letters, at) - 1;
    }
  }
  return Bundle::options;
}

const Interpreter kPython{"cm", "WX", {}, {"--check-hash-based-pycs"}, read_plain_bundle};
const Interpreter kPerl{"eE", "I", {}, {}, read_perl_bundle};
const Interpreter kRuby{"e", "IrCE", {}, {"--encoding"}, read_plain_bundle};
const Interpreter kNode{
    "epi",
    "rC",
    {"--eval", "--print", "--interactive"},
    {"--require", "--import", "--loader", "--conditions", "--input-type", "--title"},
    read_plain_bundle};
const Interpreter kShell{"cs", "oO", {}, {"--rcfile", "--init-file"}, read_plain_bundle};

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
      const Bundle bundle = interpreter.read_bundle(interpreter, argument.substr(1));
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
