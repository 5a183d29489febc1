#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace talvo::platform {

// What an elevated copy of the program left behind.
struct ElevatedOutcome {
  bool launch_succeeded = false;           // the elevating tool ended with exit status 0
  std::optional<std::string> result_text;  // the result file, when the worker wrote a UTF-8 one
};

// The private result folders are named this, followed by six random
// characters, directly in the temporary folder.
inline constexpr std::string_view kWorkerFolderPrefix = "talvo-worker-";

// The private folder of one elevated request and the worker's result file in
// it, `prefix` + this process's id + ".json"; both are removed with the object.
class WorkerResultFolder {
 public:
  static std::expected<WorkerResultFolder, std::string> make(std::string_view prefix);
  WorkerResultFolder(WorkerResultFolder&& other) noexcept;
  WorkerResultFolder& operator=(WorkerResultFolder&&) = delete;
  ~WorkerResultFolder();

  const std::string& result_path() const { return result_path_; }

  // The result file, when the worker wrote a regular UTF-8 one of sane size.
  std::optional<std::string> take_result();

 private:
  WorkerResultFolder(std::string folder, std::string result_path);

  std::string folder_;
  std::string result_path_;
};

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
// finds no result. Run as root for another user, it gives the file to the
// owner of its folder, so the requester can read it.
void write_worker_result(const std::string& path, std::string_view text);

// A worker's path argument with every double quote at its start and end removed.
std::string without_surrounding_quotes(std::string_view text);

}  // namespace talvo::platform
