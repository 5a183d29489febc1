#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/run/process_runner.h"

namespace talvo::platform {

// Why a dpkg tool failed: the first line of its error output, else its exit code.
std::string dpkg_failure_text(const ProcessOutput& output);

// What the package manager found when it checked the installed files against
// the checksums of their packages.
struct PackageCheck {
  std::uint64_t packages = 0;
  std::vector<std::string> differing{};   // changed or missing files, in the order found
  std::uint64_t missing = 0;              // how many of them are missing
  std::vector<std::string> unreadable{};  // files it could not read or look at to check

  bool operator==(const PackageCheck&) const = default;
};

// `dpkg --verify` output in the C locale, read by its fixed columns (nine
// result characters, a blank, the conffile mark, a blank, the path):
// "??5??????" marks a changed file, "missing  " a missing one, nine question
// marks a file that could not be read, and "missing  " with a system error
// text after the path ("(Permission denied)") a file that could not be
// looked at: it counts as unreadable, its path without the reason. Any other
// parentheses belong to the name. A line of any other form is left out.
PackageCheck parse_verify_output(std::string_view output);

// How far a check has come: packages checked of all those it checks, and
// the files found to differ so far.
struct PackageCheckProgress {
  std::uint64_t checked = 0;
  std::uint64_t total = 0;
  std::uint64_t differing = 0;

  bool operator==(const PackageCheckProgress&) const = default;
};
using PackageCheckProgressSink = std::function<void(const PackageCheckProgress&)>;

// Runs `dpkg --verify` on the given packages, or on every installed one, a
// share of them at a time, and counts the packages checked. The sink hears
// of the start and of each share done, from dpkg's own report. Fails when
// dpkg cannot be run, fails without a report, or the whole check outlasts
// the time limit.
std::expected<PackageCheck, std::string> verify_installed_packages(
    std::chrono::seconds time_limit, const std::vector<std::string>& packages = {},
    const PackageCheckProgressSink& progress = {});

// How many packages one `dpkg --verify` is given, so that a check of
// `total` packages tells its progress in about forty steps.
std::size_t packages_per_share(std::size_t total);

// Opens `dpkg --verify` in a terminal window of its own and does not wait.
std::expected<void, std::string> open_verification_terminal();

}  // namespace talvo::platform
