// The Windows services backend against a stand-in PowerShell.
#include "windows/windows_services.h"

#include <gtest/gtest.h>

#include "kit/case_name.h"
#include "kit/standin.h"
#include "script_literals.h"

namespace talvo::windows {
namespace {

// What the query printed on a machine with a little of everything.
constexpr std::string_view kQueryOutput =
    R"([{"Name":"SysMain","DisplayName":"SysMain","State":"Running","StartMode":"Auto",)"
    R"("ProcessId":1200,"PathName":"C:\\WINDOWS\\system32\\svchost.exe -k netsvcs -p",)"
    R"("Description":"Maintient et améliore les performances.","Mem":52428800},)"
    R"({"Name":"spooler","DisplayName":"Spouleur d'impression","State":"Stopped",)"
    R"("StartMode":"Disabled","ProcessId":0,"PathName":"C:\\WINDOWS\\System32\\spoolsv.exe",)"
    R"("Description":null,"Mem":null},)"
    R"({"Name":"Drv","State":"Running","StartMode":"System"}])";

TEST(WindowsServices, ReadTheQueryOutputIntoUnits) {
  test::Standin standin;
  standin.answer("powershell", {.stdout_bytes = std::string(kQueryOutput) + "\r\n"});
  // "Running" sets running; "Stopped" leaves it false. Nulls and missing keys keep the defaults,
  // so spooler has no description, process id or memory, and Drv has no display name.
  EXPECT_EQ(read_service_units(), (std::vector<platform::ServiceUnit>{
                                      {.name = "SysMain",
                                       .display = "SysMain",
                                       .description = "Maintient et améliore les performances.",
                                       .running = true,
                                       .start_mode = "Auto",
                                       .process_id = 1200,
                                       .path = "C:\\WINDOWS\\system32\\svchost.exe -k netsvcs -p",
                                       .memory_bytes = 52428800},
                                      {.name = "spooler",
                                       .display = "Spouleur d'impression",
                                       .start_mode = "Disabled",
                                       .path = "C:\\WINDOWS\\System32\\spoolsv.exe"},
                                      {.name = "Drv", .running = true, .start_mode = "System"},
                                  }));
  const auto calls = standin.calls("powershell");
  ASSERT_EQ(calls.size(), 1u);
  // The whole argument list is fixed: the query comes last, after -Command.
  EXPECT_EQ(calls[0], (std::vector<std::string>{"-NoProfile", "-NonInteractive", "-Command",
                                                std::string(kServicesQuery)}));
}

// The reader takes the answer as one line of UTF-8 JSON.
TEST(WindowsServices, AskForCompactJsonInUtf8) {
  // Switching the console to UTF-8 keeps descriptions such as "améliore" intact.
  EXPECT_TRUE(kServicesQuery.starts_with("[Console]::OutputEncoding = [Text.Encoding]::UTF8;"))
      << kServicesQuery;
  // Compress keeps the JSON on one line.
  EXPECT_TRUE(kServicesQuery.ends_with("| ConvertTo-Json -Compress")) << kServicesQuery;
}

struct OutputCase {
  std::string name;
  std::string stdout_bytes;
  // Zero unless a case sets a failed run.
  int exit_code = 0;
};

class UnreadableQuery : public testing::TestWithParam<OutputCase> {};

// No partial list is returned; every case must end in a failure.
TEST_P(UnreadableQuery, IsAFailure) {
  test::Standin standin;
  standin.answer("powershell",
                 {.stdout_bytes = GetParam().stdout_bytes, .exit_code = GetParam().exit_code});
  EXPECT_FALSE(read_service_units());
}

constexpr std::string_view kSysMainRow =
    R"({"Name":"SysMain","State":"Running","StartMode":"Auto","ProcessId":1,"Mem":1})";

// The reader demands a JSON array, so a lone object fails. A failed run fails even with a valid
// array, and so does text after the array. Each row needs a string Name, no key may repeat,
// ProcessId must fit 32 bits (4294967296 is 2^32), and State must be a string.
INSTANTIATE_TEST_SUITE_P(
    Outputs, UnreadableQuery,
    testing::Values(OutputCase{"Empty", ""}, OutputCase{"Blank", " \r\n"},
                    OutputCase{"SingleObject", std::string(kSysMainRow)},
                    OutputCase{"FailedRun", "[" + std::string(kSysMainRow) + "]", 1},
                    OutputCase{"TextAfterTheArray", "[" + std::string(kSysMainRow) + "] x"},
                    OutputCase{"RowWithoutName", R"([{"DisplayName":"x"}])"},
                    OutputCase{"NullName", R"([{"Name":null}])"},
                    OutputCase{"KeyTwice", R"([{"Name":"Fax","Name":"Fax"}])"},
                    OutputCase{"ProcessIdTooLarge", R"([{"Name":"Fax","ProcessId":4294967296}])"},
                    OutputCase{"WrongType", R"([{"Name":"Fax","State":1}])"}),
    test::CaseName());

TEST(WindowsServicesWithoutPowerShell, FailWithTheRunnersText) {
  const test::TempFolder empty;
  // With PATH pointing at an empty folder, PowerShell cannot be found.
  const test::ScopedEnvironment path{"PATH", empty.path().string()};
  // Both readers pass the runner's "program not found" text through unchanged.
  EXPECT_EQ(read_service_units(), std::unexpected(std::string("program not found")));
  EXPECT_EQ(count_running_service_units(), std::unexpected(std::string("program not found")));
}

// Service names as a machine may hold them; only the quoting keeps them text.
const std::vector<std::string> kOutsideNames = {"Fax",
                                                "Acme Sync",
                                                "L'outil",
                                                "Mon’App",
                                                "a‘b‚c‛d",
                                                "x'; Stop-Computer; 'y",
                                                "$(Stop-Computer)",
                                                "`$env:PATH",
                                                "a\"b",
                                                "''",
                                                ""};

// The script for an outside name is the script for a plain one, with that name
// as the text of the literals that held the plain name.
TEST(ServiceChangeScript, TheNameReachesTheScriptOnlyAsQuotedText) {
  // Every stop and start-type pair gives a different script, so each one is checked with every
  // outside name.
  for (const bool stop : {true, false}) {
    for (const std::string start_type : {"Automatic", "Manual", "Disabled"}) {
      const test::ScriptLiterals plain =
          test::split_literals(service_change_script("Fax", stop, start_type));
      for (const std::string& name : kOutsideNames) {
        test::ScriptLiterals expected = plain;
        for (std::string& text : expected.texts) {
          // Only literals equal to "Fax" take the outside name, so the others must stay as in the
          // plain script.
          if (text == "Fax") text = name;
        }
        const test::ScriptLiterals split =
            test::split_literals(service_change_script(name, stop, start_type));
        EXPECT_EQ(split.shape, expected.shape) << name;
        EXPECT_EQ(split.texts, expected.texts) << name;
      }
    }
  }
}

// What each script does, the quoted name aside.
TEST(ServiceChangeScript, StopsOrRestoresEachStartType) {
  // The shape is the script with each single-quoted literal emptied to '', as the expected strings
  // show.
  const auto shape = [](bool stop, const std::string& start_type) {
    return test::split_literals(service_change_script("Fax", stop, start_type)).shape;
  };
  // A stop disables the service and then force-stops it. A restore to Automatic also starts it,
  // while Manual and Disabled only set the type.
  EXPECT_EQ(shape(true, "Automatic"),
            "$ErrorActionPreference=''; Set-Service -Name '' -StartupType Disabled; "
            "Stop-Service -Name '' -Force; ''");
  EXPECT_EQ(shape(false, "Automatic"),
            "$ErrorActionPreference=''; Set-Service -Name '' -StartupType Automatic; "
            "Start-Service -Name ''; ''");
  EXPECT_EQ(shape(false, "Manual"),
            "$ErrorActionPreference=''; Set-Service -Name '' -StartupType Manual; ''");
  EXPECT_EQ(shape(false, "Disabled"),
            "$ErrorActionPreference=''; Set-Service -Name '' -StartupType Disabled; ''");
  // A stop ignores the start type.
  EXPECT_EQ(service_change_script("Fax", true, "Automatic"),
            service_change_script("Fax", true, ""));
}

TEST(ServiceChange, RunsTheScriptAndKeepsItsErrorText) {
  test::Standin standin;
  standin.answer("powershell", {.stderr_bytes = "\r\n Accès refusé\r\n", .exit_code = 1});
  // Unlike switch_startup_program, the stderr text comes back raw, CRLFs and blanks included.
  EXPECT_EQ(change_service_unit("Fax", true, "Manual"),
            std::unexpected(std::string("\r\n Accès refusé\r\n")));
  EXPECT_EQ(standin.calls("powershell")[0].back(), service_change_script("Fax", true, "Manual"));
}

struct CountCase {
  std::string name;
  test::StandinAnswer answer;
  // Empty when the count must fail.
  std::optional<std::uint32_t> count;
};

class WindowsRunningServices : public testing::TestWithParam<CountCase> {};

TEST_P(WindowsRunningServices, ReadTheCountOrFail) {
  test::Standin standin;
  standin.answer("powershell", GetParam().answer);
  const auto count = count_running_service_units();
  // The error text is dropped so that only the count, or its absence, is compared.
  EXPECT_EQ(count ? std::optional<std::uint32_t>(*count) : std::nullopt, GetParam().count);
  const auto calls = standin.calls("powershell");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].back(), "(Get-Service | Where-Object {$_.Status -eq 'Running'}).Count");
}

// The count is trimmed and allows one '+'. It must fit 32 bits: 4294967295 passes and 4294967296
// fails. A minus sign, two signs, words, empty output or a nonzero exit all fail.
INSTANTIATE_TEST_SUITE_P(
    Outputs, WindowsRunningServices,
    testing::Values(CountCase{"Number", {.stdout_bytes = " 42 \r\n"}, 42},
                    CountCase{"Plus", {.stdout_bytes = "+7"}, 7},
                    CountCase{"Largest", {.stdout_bytes = "4294967295"}, 4294967295u},
                    CountCase{"Overflow", {.stdout_bytes = "4294967296"}, std::nullopt},
                    CountCase{"NotANumber", {.stdout_bytes = "quarante"}, std::nullopt},
                    CountCase{"Minus", {.stdout_bytes = "-3"}, std::nullopt},
                    CountCase{"TwoSigns", {.stdout_bytes = "++3"}, std::nullopt},
                    CountCase{"Empty", {.stdout_bytes = ""}, std::nullopt},
                    CountCase{"Failure", {.stdout_bytes = "42", .exit_code = 1}, std::nullopt}),
    test::CaseName());

}  // namespace
}  // namespace talvo::windows
