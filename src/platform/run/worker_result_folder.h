#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "platform/files/descriptor.h"

namespace talvo::platform {

// The result file of an elevated worker, in the private folder that its
// requester made for it and held open from the check to the write.
struct WorkerResultPlace {
  Descriptor folder;
  std::string name;
};

// The user an elevated worker acts for: the one pkexec names (PKEXEC_UID,
// which pkexec sets itself) when the worker runs as root, else the worker's
// own user.
std::uint32_t worker_requester();

// Writes the result there, creating the file exclusively and never through a
// link; a failed write leaves no file and answers the system error text. A
// worker with administrator rights hands the file to the folder's owner, the
// requester, who must read it.
std::expected<void, std::string> write_worker_result_at(const WorkerResultPlace& place,
                                                        std::string_view text);

// Written on standard error before the reason by a worker whose result could
// not be written, so that its caller can say so; its exit code stays 0.
inline constexpr std::string_view kResultUnwrittenMark = "TALVO Antivirus : résultat non écrit : ";

// The body of a worker mode that runs with more rights than its caller: the
// result path is checked first (open_worker_result_place), then `work` runs
// and its answer is written there; the exit code is 0. A refused path runs
// nothing: its reason goes to standard error and the exit code is 2. Why a
// result could not be written goes to standard error after
// kResultUnwrittenMark. Work that fails writes nothing: its reason goes to
// standard error and the exit code is 3.
int run_worker_into_result(std::string_view path, std::string_view prefix,
                           const std::function<std::expected<std::string, std::string>()>& work);

}  // namespace talvo::platform
