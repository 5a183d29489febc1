// The integrity check in the real program under Xvfb, in a mount namespace
// where dpkg and dpkg-query are the test's stand-ins: the page counts the
// packages checked as each `dpkg --verify` answers, which the test lets go
// one at a time, the button cannot start a second check meanwhile, and the
// report comes at the end.

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "e2e/program_suite.h"
#include "kit/paced_dpkg.h"
#include "kit/temp_folder.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;
using test::eventually;

constexpr const char* kRepairButton = ".tool-button[data-tool='repair']";

// Resolves once every animation of the page has finished and two frames
// have been drawn since.
constexpr const char* kAfterTheEntry = R"(
  const done = arguments[arguments.length - 1];
  const ending = document.getAnimations().filter((animation) => animation.effect?.getTiming().iterations !== Infinity);
  Promise.all(ending.map((animation) => animation.finished)).then(() =>
    requestAnimationFrame(() => requestAnimationFrame(() => done(true))));
)";

// The Escape key, pressed and let go, as the keyboard sends it.
constexpr const char* kPressEscape = R"({"actions": [{"type": "key", "id": "keyboard", "actions": [
    {"type": "keyDown", "value": "\uE00C"}, {"type": "keyUp", "value": "\uE00C"}]}]})";

// The program with the stand-ins bound over the system's own dpkg tools,
// for it and what it starts only.
void write_wrapper(const fs::path& wrapper, const test::PacedDpkg& dpkg) {
  std::ofstream(wrapper) << fmt::format(
      "#!/bin/sh\nexec unshare --mount --propagation private -- /bin/sh -c "
      "'mount --bind \"$1\" /usr/bin/dpkg && mount --bind \"$2\" /usr/bin/dpkg-query && "
      "shift 2 && exec \"$@\"' sh '{}' '{}' {} \"$@\"\n",
      dpkg.dpkg().native(), dpkg.dpkg_query().native(), TALVO_PROGRAM_PATH);
  fs::permissions(wrapper, fs::perms::owner_all);
}

class IntegrityCheckInTheProgram : public test::ProgramSuite {
 protected:
  static void SetUpTestSuite() {
    machine = std::make_unique<test::TempFolder>();
    dpkg = std::make_unique<test::PacedDpkg>(
        machine->path() / "bin", std::vector<std::string>{"alpha", "beta", "gamma", "delta"},
        "beta", "/usr/share/beta/changed");
    write_wrapper(machine->path() / "talvo-with-paced-dpkg", *dpkg);
    test::SessionOptions options;
    options.arguments = {};
    options.program = (machine->path() / "talvo-with-paced-dpkg").string();
    start_program(std::move(options));
  }

  static void TearDownTestSuite() {
    ProgramSuite::TearDownTestSuite();
    dpkg.reset();
    machine.reset();
  }

  static bool shows(const std::string& text) { return session->shows(text); }

  static std::string button_state() {
    return run(
        fmt::format("const b = document.querySelector(\"{}\"); return b ? `${{b.disabled}} "
                    "${{b.innerText}}` : 'none';",
                    kRepairButton));
  }

  static inline std::unique_ptr<test::TempFolder> machine;
  static inline std::unique_ptr<test::PacedDpkg> dpkg;
};

TEST_F(IntegrityCheckInTheProgram, CountsThePackagesAsDpkgAnswersAndCannotStartTwice) {
  // The first start's tour is put away as a user does, with Escape.
  ASSERT_TRUE(eventually([] {
    return run("return String(Boolean(document.querySelector('.tour-layer.shown')));") == "true";
  }));
  ASSERT_TRUE(session->web().post("/actions", nlohmann::json::parse(kPressEscape)));
  ASSERT_TRUE(eventually([] {
    return run("return String(document.querySelectorAll('.tour-layer').length);") == "0";
  }));
  ASSERT_TRUE(session->open_page("Optimisation"));
  ASSERT_TRUE(eventually([] { return session->click(kRepairButton); })) << session->page_text();
  ASSERT_TRUE(eventually([] { return shows("0 paquet vérifié sur 4"); })) << session->page_text();
  EXPECT_EQ(button_state(), "true Vérification… 0%");

  ASSERT_TRUE(dpkg->release());
  ASSERT_TRUE(eventually([] { return shows("1 paquet vérifié sur 4"); })) << session->page_text();
  ASSERT_TRUE(dpkg->release());
  ASSERT_TRUE(eventually([] { return shows("2 paquets vérifiés sur 4"); })) << session->page_text();
  EXPECT_TRUE(shows("1 fichier diffère de son paquet pour l’instant.")) << session->page_text();
  EXPECT_EQ(button_state(), "true Vérification… 50%");
  // A click on the disabled button starts nothing: the next share is still the second check's.
  EXPECT_TRUE(session->click(kRepairButton));
  // The page's entry has played and the dialog has been drawn: the picture
  // shows what the user sees.
  ASSERT_TRUE(session->web().execute_async(kAfterTheEntry));
  EXPECT_TRUE(session->web().save_screenshot(TALVO_ARTEFACT_FOLDER "/e2e-integrity-half-way.png"));

  ASSERT_TRUE(dpkg->release());
  ASSERT_TRUE(eventually([] { return shows("3 paquets vérifiés sur 4"); })) << session->page_text();
  ASSERT_TRUE(dpkg->release());
  ASSERT_TRUE(eventually([] { return shows("Paquets vérifiés : 4"); })) << session->page_text();
  EXPECT_TRUE(shows("  • /usr/share/beta/changed")) << session->page_text();
  EXPECT_EQ(button_state(), "false Vérifier le système");
}

}  // namespace
}  // namespace talvo
