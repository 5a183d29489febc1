/*
 * Checks is_refused_folder on a table of paths, and open_folder_to_clean inside the cleaner
 * fixture. The table refuses /, relative paths, the given homes, /home, /mnt, and the system trees
 * with everything below them. It takes /tmp, /var/tmp, /var/crash, /var/lib/systemd/coredump,
 * their subfolders, and folders inside homes. Paths match by whole components, so /usrlocal,
 * /variable and /home/anabel are taken. The open tests show that a link is judged by where it
 * leads.
 */
#include "cleaner/cleanable_folder.h"

#include <cctype>

#include <gtest/gtest.h>

#include "kit/case_name.h"
#include "kit/cleaner_fixture.h"
#include "platform/xdg/folders.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;

struct RefusalCase {
  std::string path;
  bool refused;
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
  *out << c.path;
}

class RefusedFolders : public testing::TestWithParam<RefusalCase> {};

TEST_P(RefusedFolders, SparesTheRootHomesAndSystemTrees) {
  // The homes are passed in, so only these two count as homes here, whatever the machine holds.
  const std::vector<std::string> homes = {"/home/ana", "/root"};
  EXPECT_EQ(is_refused_folder(GetParam().path, homes), GetParam().refused);
}

// /home and /mnt are refused only as themselves: /home/bea/.cache and /mnt/data/tmp are taken.
// /var/lib/systemd and /var/crashes stay refused as part of /var.
INSTANTIATE_TEST_SUITE_P(
    Paths, RefusedFolders,
    testing::Values(RefusalCase{"/", true}, RefusalCase{"relative", true},
                    RefusalCase{"/home/ana", true}, RefusalCase{"/home", true},
                    RefusalCase{"/root", true}, RefusalCase{"/usr", true},
                    RefusalCase{"/usr/share/doc", true}, RefusalCase{"/etc", true},
                    RefusalCase{"/boot/efi", true}, RefusalCase{"/proc/self", true},
                    RefusalCase{"/run/user/1000", true}, RefusalCase{"/var", true},
                    RefusalCase{"/var/lib/dpkg", true}, RefusalCase{"/mnt", true},
                    RefusalCase{"/tmp", false}, RefusalCase{"/var/tmp", false},
                    RefusalCase{"/var/tmp/cache", false}, RefusalCase{"/var/crash", false},
                    RefusalCase{"/var/lib/systemd/coredump", false},
                    RefusalCase{"/var/lib/systemd", true}, RefusalCase{"/var/crashes", true},
                    RefusalCase{"/home/ana/tmp", false}, RefusalCase{"/home/bea/.cache", false},
                    RefusalCase{"/mnt/data/tmp", false}, RefusalCase{"/usrlocal", false},
                    RefusalCase{"/variable", false}, RefusalCase{"/home/anabel", false}),
    [](const testing::TestParamInfo<RefusalCase>& param) {
      // The test name joins the verdict and the path with every non-alphanumeric byte turned into
      // an underscore. For example, "/var/tmp" that is taken becomes "Taken_var_tmp".
      std::string name = (param.param.refused ? "Refused" : "Taken") + param.param.path;
      for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

class OpenFolderToClean : public test::CleanerTest {
 protected:
  bool opens(const std::string& path) const {
    // Uses the process's own scope and the limits derived from it. The folder opens only if a
    // value comes back.
    const CleanScope scope = own_clean_scope();
    return open_folder_to_clean(path, false, scope, cleaning_limits(scope)).has_value();
  }
};

// Links to /, /usr/share and the test's home are refused like their targets. So are a path through
// "..", a file, a missing path and the relative "temp".
TEST_F(OpenFolderToClean, RefusesWhereALinkLeadsAndWhatIsNoFolder) {
  fs::create_directory_symlink("/", at("root-link"));
  fs::create_directory_symlink("/usr/share", at("share-link"));
  fs::create_directory_symlink(at("home"), at("home-link"));
  fs::create_directory_symlink(temp(), at("temp-link"));
  root.write("a-file", "x");
  for (const std::string& path :
       {std::string("/"), std::string("/usr"), at("root-link").string(), at("share-link").string(),
        at("home-link").string(), at("home/../home").string(), at("a-file").string(),
        at("missing").string(), std::string("temp")}) {
    EXPECT_FALSE(opens(path)) << path;
  }
  EXPECT_TRUE(opens(temp().string()));
  // A link to the temp folder opens because its target is accepted.
  EXPECT_TRUE(opens(at("temp-link").string()));
}

TEST_F(OpenFolderToClean, RefusesTheAccountsHomeWhateverHomeSays) {
  // Takes the home from the password database rather than HOME, and skips when the account has
  // none.
  const auto account = platform::account_home_folder();
  if (!account) GTEST_SKIP() << "no home folder in the password database";
  EXPECT_FALSE(opens(account->string()));
}

}  // namespace
}  // namespace talvo
