#include "system/services_listing.h"

#include <gtest/gtest.h>

#include "kit/case_name.h"
#include "kit/environment.h"
#include "kit/standin.h"
#include "kit/temp_folder.h"
#include "system/services_catalog.h"
#include "system/services_filters.h"

namespace talvo {
namespace {

// What the query printed on a machine with a little of everything; the
// services.json beside it names ManualThing.
constexpr std::string_view kQueryOutput =
    R"([{"Name":"SysMain","DisplayName":"SysMain","State":"Running","StartMode":"Auto",)"
    R"("ProcessId":1200,"PathName":"C:\\WINDOWS\\system32\\svchost.exe -k netsvcs -p",)"
    R"("Description":"Maintient et améliore les performances.","Mem":52428800},)"
    R"({"Name":"spooler","DisplayName":"Spouleur d'impression","State":"Stopped",)"
    R"("StartMode":"Disabled","ProcessId":0,"PathName":"C:\\WINDOWS\\System32\\spoolsv.exe",)"
    R"("Description":null,"Mem":null},)"
    R"({"Name":"WSearch","DisplayName":"  ","State":"Running","StartMode":"Auto",)"
    R"("ProcessId":1200,"PathName":"C:\\WINDOWS\\system32\\SearchIndexer.exe /Embedding",)"
    R"("Description":"Indexation","Mem":52428800},)"
    R"({"Name":"AcmeUpdater","DisplayName":" Acme Updater","State":"Running","StartMode":"Manual",)"
    R"("ProcessId":3000,"PathName":"\"C:\\Program Files\\Acme\\updater.exe\" --service",)"
    R"("Description":"Keeps\r\n Acme   up\tto date ","Mem":125829120},)"
    R"({"Name":"TalvoGuard","DisplayName":"Garde","State":"Running","StartMode":"Auto",)"
    R"("ProcessId":4000,"PathName":"C:\\Program Files\\G\\g.exe","Mem":1048576},)"
    R"({"Name":"Helper","State":"Running","StartMode":"Auto","ProcessId":4100,)"
    R"("PathName":"C:\\Program Files\\TALVO\\helper.exe","Mem":1048576},)"
    R"({"Name":"ManualThing","DisplayName":"Zulu manual","State":"Stopped","StartMode":"Manual",)"
    R"("ProcessId":0,"PathName":"C:\\Program Files\\M\\m.exe"},)"
    R"({"Name":"OtherManual","State":"Stopped","StartMode":"Manual","ProcessId":0,)"
    R"("PathName":"C:\\Program Files\\O\\o.exe"},)"
    R"({"Name":"AutoThing","DisplayName":"alpha auto","State":"Stopped","StartMode":"Auto",)"
    R"("ProcessId":0,"PathName":"C:\\Program Files\\A\\a.exe"},)"
    R"({"Name":"LowerAuto","State":"Stopped","StartMode":"auto","ProcessId":0,)"
    R"("PathName":"C:\\Program Files\\L\\l.exe"},)"
    R"({"Name":"Bad'Name","State":"Running","StartMode":"Auto","ProcessId":5000,)"
    R"("PathName":"C:\\Program Files\\B\\b.exe"},)"
    R"({"Name":"Drv","State":"Running","StartMode":"System","ProcessId":0,)"
    R"("PathName":"\\SystemRoot\\System32\\drivers\\drv.sys"}])";

// Running first (120 MiB before the two 50 MiB rows, which share one process),
// then the stopped rows in byte order of their shown names: S, Z, a.
constexpr std::string_view kListing =
    R"([{"name":"AcmeUpdater","display":" Acme Updater","description":"Keeps Acme up to date",)"
    R"("running":true,"start_mode":"Manual","mem_mb":120,"shared":false,"kind":"tiers",)"
    R"("stopped_by_talvo":false},)"
    R"({"name":"SysMain","display":"SysMain","description":"Précharge les applications en )"
    R"(mémoire. Sur disque dur ou avec peu de mémoire, il fait tourner le disque en permanence.",)"
    R"("running":true,"start_mode":"Auto","mem_mb":50,"shared":true,"kind":"windows",)"
    R"("stopped_by_talvo":false},)"
    R"({"name":"WSearch","display":"WSearch","description":"Indexe vos fichiers pour la )"
    R"(recherche Windows. Gros consommateur de disque ; sans lui, la recherche reste possible )"
    R"(mais plus lente.","running":true,"start_mode":"Auto","mem_mb":50,"shared":true,)"
    R"("kind":"windows","stopped_by_talvo":false},)"
    R"({"name":"spooler","display":"Spouleur d'impression","description":"Impression. Inutile )"
    R"(si vous n'avez pas d'imprimante.","running":false,"start_mode":"Disabled","mem_mb":0,)"
    R"("shared":false,"kind":"windows","stopped_by_talvo":false},)"
    R"({"name":"ManualThing","display":"Zulu manual","description":"","running":false,)"
    R"("start_mode":"Manual","mem_mb":0,"shared":false,"kind":"tiers","stopped_by_talvo":true},)"
    R"({"name":"AutoThing","display":"alpha auto","description":"","running":false,)"
    R"("start_mode":"Auto","mem_mb":0,"shared":false,"kind":"tiers","stopped_by_talvo":false}])";

std::string listing_text(const std::vector<ServiceInfo>& services) {
  Json list = Json::array();
  for (const ServiceInfo& service : services) list.push_back(service_info_to_value(service));
  return to_compact_json(list);
}

class ServicesQuery : public testing::Test {
 protected:
  test::TempFolder root;
  test::ScopedEnvironment local{"LOCALAPPDATA", root.path().string()};
  test::ScopedEnvironment system_root{"SystemRoot", "C:\\Windows"};
  test::Standin standin;
};

TEST_F(ServicesQuery, ListsFiltersAnnotatesAndSortsTheQueryOutput) {
  root.write("TALVO/services.json", R"({"ManualThing":"Manual"})");
  standin.answer("powershell", {.stdout_bytes = std::string(kQueryOutput) + "\r\n"});
  EXPECT_EQ(listing_text(list_windows_services()), kListing);

  const auto calls = standin.calls("powershell");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], (std::vector<std::string>{"-NoProfile", "-NonInteractive", "-Command",
                                                std::string(kServicesQuery)}));
}

TEST_F(ServicesQuery, RunsTheScriptAsWritten) {
  EXPECT_EQ(kServicesQuery.size(), 463u);
  EXPECT_EQ(
      kServicesQuery,
      "[Console]::OutputEncoding = [Text.Encoding]::UTF8; $m = @{}; Get-CimInstance Win32_Process "
      "| ForEach-Object { $m[[int]$_.ProcessId] = [int64]$_.WorkingSetSize }; Get-CimInstance "
      "Win32_Service | ForEach-Object { [pscustomobject]@{ Name = $_.Name; DisplayName = "
      "$_.DisplayName; State = $_.State; StartMode = $_.StartMode; ProcessId = [int]$_.ProcessId; "
      "PathName = $_.PathName; Description = $_.Description; Mem = $m[[int]$_.ProcessId] } } | "
      "ConvertTo-Json -Compress");
}

struct OutputCase {
  std::string name;
  std::string stdout_bytes;
  int exit_code = 0;
};

class UnreadableQuery : public ServicesQuery, public testing::WithParamInterface<OutputCase> {};

TEST_P(UnreadableQuery, GivesAnEmptyList) {
  standin.answer("powershell",
                 {.stdout_bytes = GetParam().stdout_bytes, .exit_code = GetParam().exit_code});
  EXPECT_TRUE(list_windows_services().empty());
}

constexpr std::string_view kSysMainRow =
    R"({"Name":"SysMain","State":"Running","StartMode":"Auto","ProcessId":1,"Mem":1})";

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

TEST(ServicesQueryWithoutPowerShell, GivesAnEmptyList) {
  const test::TempFolder empty;
  const test::ScopedEnvironment path{"PATH", empty.path().string()};
  EXPECT_TRUE(list_windows_services().empty());
}

Raw raw(std::string name, std::string state, std::string start_mode, std::string path) {
  Raw row;
  row.name = std::move(name);
  row.state = std::move(state);
  row.start_mode = std::move(start_mode);
  row.process_id = 0;
  row.path_name = std::move(path);
  return row;
}

TEST(AnnotateServices, SharedIsCountedOverEveryRowBeforeFiltering) {
  // The second service of process 7 is left out, yet it makes the first shared.
  std::vector<Raw> rows = {raw("Fax", "Running", "Auto", "C:\\Windows\\fxssvc.exe"),
                           raw("TalvoCore", "Running", "Auto", "C:\\Program Files\\x.exe"),
                           raw("Spooler", "Running", "Auto", "C:\\Windows\\spoolsv.exe")};
  rows[0].process_id = 7;
  rows[1].process_id = 7;
  rows[2].process_id = 8;
  const std::vector<ServiceInfo> services =
      annotate_services(rows, {}, count_process_services(rows));
  ASSERT_EQ(services.size(), 2u);
  EXPECT_TRUE(services[0].shared);
  EXPECT_FALSE(services[1].shared);
}

TEST(AnnotateServices, AStoppedServiceHasNoMemoryAndIsNotShared) {
  std::vector<Raw> rows = {raw("Fax", "Stopped", "Manual", ""), raw("lfsvc", "Stopped", "", "")};
  rows[0].mem = 1u << 30;
  const std::vector<ServiceInfo> services =
      annotate_services(rows, {}, count_process_services(rows));
  ASSERT_EQ(services.size(), 2u);
  EXPECT_EQ(services[0].mem_mb, 0u);
  EXPECT_FALSE(services[0].shared);
  EXPECT_EQ(services[1].start_mode, "");
  EXPECT_EQ(services[1].display, "lfsvc");
}

TEST(AnnotateServices, StoppedByTalvoNeedsTheExactName) {
  const std::vector<Raw> rows = {raw("Fax", "Stopped", "Disabled", "")};
  EXPECT_TRUE(annotate_services(rows, {{"Fax", "Manual"}}, {})[0].stopped_by_talvo);
  EXPECT_FALSE(annotate_services(rows, {{"fax", "Manual"}}, {})[0].stopped_by_talvo);
}

TEST(SortServices, IsStableForEqualRows) {
  std::vector<ServiceInfo> services = {{.name = "b", .display = "Même"},
                                       {.name = "a", .display = "Même"},
                                       {.name = "c", .display = "A", .running = true}};
  sort_services(services);
  EXPECT_EQ(services[0].name, "c");
  EXPECT_EQ(services[1].name, "b");
  EXPECT_EQ(services[2].name, "a");
}

TEST(FindService, ComparesAsciiLettersWithoutCase) {
  const std::vector<ServiceInfo> services = {{.name = "SysMain"}, {.name = "ÉcoSvc"}};
  EXPECT_EQ(find_service(services, "sysmain")->name, "SysMain");
  EXPECT_EQ(find_service(services, "écosvc"), std::nullopt);
  EXPECT_EQ(find_service(services, "Fax"), std::nullopt);
}

TEST(OptimizerServices, HoldsTheSeventeenServicesInOrder) {
  std::vector<std::string_view> names;
  for (const OptimizerService& service : optimizer_services) names.push_back(service.name);
  EXPECT_EQ(names,
            (std::vector<std::string_view>{
                "SysMain", "WSearch", "DiagTrack", "dmwappushservice", "WerSvc", "PcaSvc",
                "Spooler", "Fax", "MapsBroker", "lfsvc", "RetailDemo", "wisvc", "RemoteRegistry",
                "XblAuthManager", "XblGameSave", "XboxNetApiSvc", "XboxGipSvc"}));
  EXPECT_EQ(find_optimizer_service("SPOOLER")->name, "Spooler");
}

struct NameCase {
  std::string name;
  std::string service;
  bool valid;
};

class ServiceNames : public testing::TestWithParam<NameCase> {};

TEST_P(ServiceNames, AllowAsciiLettersDigitsAndNineSigns) {
  EXPECT_EQ(is_valid_service_name(GetParam().service), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(Names, ServiceNames,
                         testing::Values(NameCase{"Bytes256", std::string(256, 'a'), true},
                                         NameCase{"Bytes257", std::string(257, 'a'), false},
                                         NameCase{"Empty", "", false},
                                         NameCase{"EverySign", "Svc 1_a.b-c@d$e#f{g}", true},
                                         NameCase{"AccentedLetter", "Sérvice", false},
                                         NameCase{"SingleQuote", "Svc'1", false},
                                         NameCase{"DoubleQuote", "Svc\"1", false},
                                         NameCase{"Tab", "Svc\t1", false}),
                         test::CaseName());

struct PathCase {
  std::string name;
  std::optional<std::string> system_root;
  std::string path;
  bool third_party;
};

class ServicePaths : public testing::TestWithParam<PathCase> {};

TEST_P(ServicePaths, BelongToOtherSoftwareOutsideTheWindowsFolder) {
  const test::ScopedEnvironment root{"SystemRoot", GetParam().system_root};
  EXPECT_EQ(is_third_party_service(GetParam().path), GetParam().third_party);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ServicePaths,
    testing::Values(PathCase{"QuotedProgramFiles", "C:\\Windows",
                             "\"C:\\Program Files\\Acme\\a.exe\" -k", true},
                    PathCase{"Svchost", "C:\\Windows",
                             "C:\\WINDOWS\\system32\\svchost.exe -k netsvcs", false},
                    PathCase{"SiblingFolder", "C:\\Windows", "C:\\WindowsApps\\x.exe", false},
                    PathCase{"SystemRootDriver", "C:\\Windows",
                             "\\SystemRoot\\System32\\drivers\\x.sys", false},
                    PathCase{"System32Driver", "C:\\Windows", "System32\\drivers\\x.sys", false},
                    PathCase{"Empty", "C:\\Windows", "", false},
                    PathCase{"OnlyQuotesAndBlanks", "C:\\Windows", "  \"\" ", false},
                    PathCase{"RootUnset", std::nullopt, "c:\\windows\\x.exe", false},
                    PathCase{"RootUnsetOtherFolder", std::nullopt, "D:\\Tools\\x.exe", true},
                    PathCase{"RootEmpty", "", "D:\\Tools\\x.exe", false},
                    PathCase{"OtherRoot", "D:\\WinNT", "C:\\Windows\\x.exe", true}),
    test::CaseName());

}  // namespace
}  // namespace talvo
