/*
 * Runs the cleaning commands end to end through a headless application. The fixture adds a "main"
 * window and routes every page call to dispatch_command, using its own runtime and the program's
 * command table. call() parses the arguments, invokes from main and waits for the answer. Files
 * written under the CleanerTest root land in the folders the commands clean, so each test can
 * compare the JSON answer and what is left on disk.
 */
#include <gtest/gtest.h>

#include "commands/command_dispatch.h"
#include "commands/command_table.h"
#include "desktop/headless_application.h"
#include "kit/cleaner_fixture.h"
#include "kit/wait.h"
#include "store/strict_reader.h"
#include "store/worker_records.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;
using desktop::CallAnswer;
using desktop::HeadlessApplication;

// The program's command table over folders of the test's own.
class CleanerCommands : public test::CleanerTest {
 protected:
  CleanerCommands() {
    app->add_window("main", desktop::WindowState{});
    app->set_call_handler([this](desktop::PageCall& call) {
      return dispatch_command(runtime, command_table(), call);
    });
  }

  // The argument text must parse under the strict reader, since .value() is taken without a check.
  CallAnswer call(std::string command, std::string_view arguments = "{}") {
    std::future<CallAnswer> answer =
        app->invoke(std::move(command), parse_strict_json(arguments).value(), "main");
    return test::wait_for_result(answer);
  }

  // Declared before app, so app is destroyed first and the runtime its call handler uses outlives
  // it.
  AsyncRuntime runtime;
  std::shared_ptr<HeadlessApplication> app = HeadlessApplication::create();
};

TEST_F(CleanerCommands, CleanFilesAnswersTheReportInItsCompactForm) {
  root.write("temp/sub/a", "abcd");
  // One 4-byte file and its sub folder are removed, so the report counts 1 file, 1 folder and 4
  // bytes, and lists temp() as the folder cleaned.
  const CallAnswer answer = call("clean_files", R"({"deep":false})");
  EXPECT_EQ(answer, (CallAnswer{true, clean_report_to_json({.files_deleted = 1,
                                                            .dirs_deleted = 1,
                                                            .bytes_freed = 4,
                                                            .folders = {temp().string()}})}));
}

// A missing key and a key of the wrong type both fail while arguments are read, before any
// cleaning, so the file is still there.
TEST_F(CleanerCommands, CleanFilesNeedsAFlagAndCleansNothingWithout) {
  root.write("temp/a", "a");
  EXPECT_EQ(call("clean_files"),
            (CallAnswer{false,
                        "invalid args `deep` for command `clean_files`: command "
                        "clean_files missing required key deep"}));
  const CallAnswer wrong = call("clean_files", R"({"deep":"oui"})");
  EXPECT_FALSE(wrong.success);
  EXPECT_TRUE(wrong.text.starts_with("invalid args `deep` for command `clean_files`: "))
      << wrong.text;
  EXPECT_TRUE(fs::exists(temp() / "a"));
}

// 2 * 1024 * 1024 bytes is 2 MiB, which is reported as mb_freed 2. The emptied sub folder stays in
// place.
TEST_F(CleanerCommands, CleanTempAnswersItsCounts) {
  root.write("temp/sub/a", std::string(2 * 1024 * 1024, 'a'));
  EXPECT_EQ(call("clean_temp"),
            (CallAnswer{true, R"({"files_deleted":1,"mb_freed":2,"skipped":0})"}));
  EXPECT_TRUE(fs::is_directory(temp() / "sub"));
}

// An empty bin answers its message as a JSON string. An immutable file then makes emptying fail
// with the failure text. The test is skipped where the attribute cannot be set.
TEST_F(CleanerCommands, EmptyRecycleBinAnswersItsMessageOrItsFailure) {
  EXPECT_EQ(call("empty_recycle_bin"), (CallAnswer{true, R"("Corbeille déjà vide.")"}));

  root.write("data/Trash/files/held", "held");
  root.write("data/Trash/files/note", "note");
  const test::ScopedImmutable immutable(at("data/Trash/files/held"));
  if (!immutable.set()) GTEST_SKIP() << "this file system keeps no immutable attribute";
  EXPECT_EQ(call("empty_recycle_bin"),
            (CallAnswer{false, "Impossible de vider la corbeille (code 0x80070005)."}));
}

}  // namespace
}  // namespace talvo
