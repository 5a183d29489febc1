// The display's and session's sockets and locks in /tmp stay, whatever their
// age: an X server does not keep its lock open. The test lays a tmpfs over
// /tmp in a mount namespace of its own (unshare -m) and deep-cleans it.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include <gtest/gtest.h>

#include "cleaner/deep_clean.h"
#include "kit/cleaner_fixture.h"
#include "kit/environment.h"
#include "kit/mount_namespace.h"
#include "kit/system_rows_shadow.h"
#include "platform/files/descriptor.h"
#include "platform/run/process_runner.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;
using std::chrono::hours;

bool run_quietly(const std::string& program, const std::vector<std::string>& arguments) {
  const auto ran = platform::run_process(program, arguments);
  return ran && ran->exit_code == 0;
}

fs::path written(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// An empty /tmp of the test's own. The cleaner's fixture, laid after it,
// makes its folders in the empty /var/tmp the system rows' shadow lays (a
// home folder in /tmp would keep /tmp from being cleaned).
class EmptyTmp {
 protected:
  EmptyTmp()
      : mounted_(
            rows_.ready() && !rows_.covered().empty() && test::in_private_mount_namespace() &&
            run_quietly("mount", {"-t", "tmpfs", "-o", "size=4m,mode=1777", "tmpfs", "/tmp"})) {}
  ~EmptyTmp() {
    if (mounted_) run_quietly("umount", {"-l", "/tmp"});
  }

  test::SystemRowsShadow rows_;
  test::ScopedEnvironment fixture_folder_{"TMPDIR", "/var/tmp"};
  bool mounted_;
};

// A listening socket at `path`, as a live display has.
class LiveSocket {
 public:
  explicit LiveSocket(const fs::path& path) : socket_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    listening_ =
        socket_.valid() &&
        ::bind(socket_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
        ::listen(socket_.get(), 1) == 0;
  }
  bool listening() const { return listening_; }

 private:
  platform::Descriptor socket_;
  bool listening_ = false;
};

class DisplayFiles : public EmptyTmp, public test::CleanerTest {};

TEST_F(DisplayFiles, TheDisplaysLocksAndFoldersInTmpStayAndOldJunkBesideThemGoes) {
  if (!mounted_) GTEST_SKIP() << "no mount namespace of the test's own to lay /tmp in";
  be_administrator();
  const test::ScopedEnvironment temp_variable("TEMP", "/tmp");
  const fs::path tmp = "/tmp";
  fs::create_directories(tmp / ".X11-unix");
  const LiveSocket display(tmp / ".X11-unix/X5");
  ASSERT_TRUE(display.listening());
  const std::vector<fs::path> kept = {
      written(tmp / ".X5-lock", "         5\n"),
      written(tmp / ".X7-lock", "         7\n"),  // a display gone
      written(tmp / ".ICE-unix/old-session", "ice"),
      written(tmp / ".font-unix/fs7100", "font"),
      tmp / ".X11-unix",
      tmp / ".X11-unix/X5",
  };
  fs::create_directories(tmp / ".XIM-unix");
  const fs::path junk = written(tmp / "old-junk", "junk");
  for (const fs::path& path : {junk, tmp / ".XIM-unix", tmp / ".ICE-unix", tmp / ".font-unix"}) {
    set_age(path, hours(48));
  }
  for (const fs::path& path : kept) set_age(path, hours(48));

  const CleanReport report = clean_deep().value();

  ASSERT_TRUE(report.elevated);
  EXPECT_EQ(report.folders.front(), "/tmp");
  EXPECT_FALSE(fs::exists(junk));
  for (const fs::path& path : kept) EXPECT_TRUE(fs::exists(fs::symlink_status(path))) << path;
  EXPECT_TRUE(fs::is_directory(tmp / ".XIM-unix"));
}

}  // namespace
}  // namespace talvo
