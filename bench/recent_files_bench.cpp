// Clears a recent-files list of the size seen on a busy desktop (71 MB of
// entries as GTK writes them by default) and prints the time taken and the
// process's peak memory:
//   talvo-recent-files-bench [megabytes]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "kit/temp_folder.h"
#include "platform/xdg/recent_files.h"

namespace {

// Writes an XBEL document: the header, then bookmark entries that differ only in their number,
// then the closing tag.
void write_list(const std::filesystem::path& list, std::size_t bytes) {
  std::ofstream out(list);
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xbel version=\"1.0\"\n"
         "      xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\"\n"
         "      xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\"\n>\n";
  // The size is checked before each entry, so the file ends at or past `bytes`, overshooting by
  // less than one entry. Since the header alone already moves the position, a target of 0 gives a
  // list with no entries.
  for (std::size_t entry = 0; static_cast<std::size_t>(out.tellp()) < bytes; ++entry) {
    out << "  <bookmark href=\"file:///home/u/Documents/note-" << entry
        << ".txt\" added=\"2024-03-01T10:00:00.000000Z\" modified=\"2024-03-01T10:00:00.000000Z\" "
           "visited=\"2024-03-01T10:00:00.000000Z\">\n    <info>\n      <metadata "
           "owner=\"http://freedesktop.org\">\n        <mime:mime-type type=\"text/plain\"/>\n"
           "        <bookmark:applications>\n          <bookmark:application name=\"Éditeur\" "
           "exec=\"&apos;gnome-text-editor %u&apos;\" modified=\"2024-03-01T10:00:00.000000Z\" "
           "count=\"1\"/>\n        </bookmark:applications>\n      </metadata>\n    </info>\n"
           "  </bookmark>\n";
  }
  out << "</xbel>\n";
}

}  // namespace

int main(int argc, char** argv) {
  // strtoull yields 0 for text that is not a number, which produces a list with no entries.
  const std::size_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 71;
  const talvo::test::TempFolder folder;
  const std::filesystem::path list = folder / "recently-used.xbel";
  write_list(list, megabytes * 1'000'000);
  // The clock starts only after the list is written, so only the clearing is timed.
  const auto start = std::chrono::steady_clock::now();
  const auto cleared = talvo::platform::clear_recent_files(list);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!cleared) {
    std::fprintf(stderr, "%s\n", cleared.error().c_str());
    return 1;
  }
  // This is the whole process's peak, so it includes writing the list. On Linux ru_maxrss is in
  // KiB, which is why it is divided by 1024 to print MiB.
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  std::printf("%zu MB, %llu entries cleared in %.2f s, peak memory %ld MiB\n", megabytes,
              static_cast<unsigned long long>(*cleared), seconds, usage.ru_maxrss / 1024);
  return 0;
}
