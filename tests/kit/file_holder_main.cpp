// talvo-file-holder open|map|hidden PATH: holds the file open, or mapped
// with its descriptor closed, or open once it made itself non-dumpable, says
// "ready" on standard output and waits to be stopped.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string_view>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string_view how = argv[1];
  const int fd = ::open(argv[2], O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 1;
  if (how == "map") {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_size == 0) return 1;
    void* mapped =
        ::mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped == MAP_FAILED) return 1;
    ::close(fd);
  } else if (how == "hidden") {
    if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) return 1;
  } else if (how != "open") {
    return 2;
  }
  std::puts("ready");
  std::fflush(stdout);
  for (;;) ::pause();
}
