/*
 * Writes two sh scripts and a named pipe into a folder. dpkg-query prints a fixed listing of
 * installed packages. Every dpkg run first reads one line from the pipe and blocks until release
 * writes it. The constructor must finish before the scripts run, and each release lets exactly one
 * waiting run go on.
 */
#include "kit/paced_dpkg.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

#include "kit/eventually.h"
#include "platform/base/shell_quote.h"

namespace talvo::test {
namespace {

void write_program(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path) << text;
  // Mode rwxr-xr-x, so that the scripts can be run as programs.
  std::filesystem::permissions(
      path, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                std::filesystem::perms::others_exec);
}

}  // namespace

PacedDpkg::PacedDpkg(const std::filesystem::path& folder, const std::vector<std::string>& packages,
                     const std::string& differing, const std::string& changed)
    : folder_(folder), pace_(folder / "pace") {
  std::filesystem::create_directories(folder_);
  if (::mkfifo(pace_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + pace_.native());
  std::string listing;
  // The listing holds a literal backslash-n, which printf turns into a new line: packages a and b
  // give "ii  a\nii  b\n".
  for (const std::string& package : packages) listing += "ii  " + package + "\\n";
  write_program(dpkg_query(), "#!/bin/sh\nprintf " + platform::sh_quote(listing) + "\n");
  // The arguments and the pattern are both padded with blanks, so differing matches only as a
  // whole word and never inside a longer name.
  write_program(dpkg(), "#!/bin/sh\nread -r go < " + platform::sh_quote(pace_.native()) +
                            "\ncase \" $* \" in *" + platform::sh_quote(" " + differing + " ") +
                            "*) printf " + platform::sh_quote("??5??????   " + changed + "\\n") +
                            "; exit 1;; esac\n");
}

bool PacedDpkg::release() const {
  // Without a reader the open fails at once: the next dpkg has not started.
  return eventually([&] {
    // Opening a FIFO for writing without blocking fails at once while nothing reads it, so
    // eventually keeps retrying until a dpkg is waiting.
    const int fd = ::open(pace_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = ::write(fd, "go\n", 3) == 3;
    ::close(fd);
    return written;
  });
}

}  // namespace talvo::test
