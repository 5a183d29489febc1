#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace talvo::platform {

// What an elevated copy of the program left behind.
struct ElevatedOutcome {
  bool launch_succeeded = false;           // PowerShell ended with exit status 0
  std::optional<std::string> result_text;  // the result file, when the worker wrote a UTF-8 one
};

// The private result folders are named this, followed by six random
// characters, directly in the temporary folder.
inline constexpr std::string_view kWorkerFolderPrefix = "talvo-worker-";

// Starts this program's own executable with administrator rights through
// PowerShell's `Start-Process -Verb RunAs -Wait` and waits for it as long as
// it runs. The result file, `prefix` + this process's id + ".json", lies in a
// folder of its own (mode 0700) made for this request in the temporary
// folder, so no other request and no other user can plant or read it; it is
// read once and removed with its folder. `argument_list` builds the
// -ArgumentList text from the result path. Fails with the system's error text
// when the executable's path or the private folder cannot be had.
std::expected<ElevatedOutcome, std::string> run_elevated_worker(
    std::string_view prefix, const std::function<std::string(const std::string&)>& argument_list);

// The Start-Process line for the executable and argument list.
std::string start_process_script(std::string_view executable, std::string_view argument_list);

// The worker's side: writes its result, creating the file exclusively and
// never through a link; a failed write is dropped, as the requester then
// finds no result.
void write_worker_result(const std::string& path, std::string_view text);

// A worker's path argument with every double quote at its start and end removed.
std::string without_surrounding_quotes(std::string_view text);

}  // namespace talvo::platform
