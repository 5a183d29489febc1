#include "system/services_listing.h"

#include <gtest/gtest.h>

#include "kit/case_name.h"
#include "kit/environment.h"
#include "kit/standin_systemd.h"
#include "kit/temp_folder.h"
#include "system/services_catalog.h"
#include "system/services_filters.h"

namespace talvo {
namespace {

using test::StandinUnit;

// One mebibyte, 1 048 576 bytes, so 50 * kMiB shows as mem_mb 50.
constexpr std::uint64_t kMiB = 1u << 20;

// A machine with a little of everything; the services.json beside it names
// manual-thing.service.
std::vector<StandinUnit> machine() {
  // cron, dbus-broker, gdm, bad'name, helper, talvo-guard and other-manual all end up left out.
  // other-manual is dropped while manual-thing, which is alike but named in services.json, is
  // kept.
  return {
      {.name = "cups.service",
       .description = "CUPS Scheduler",
       .active_state = "active",
       .unit_file_state = "enabled",
       .main_pid = 1200,
       .memory = 50 * kMiB,
       .program = "/usr/sbin/cupsd",
       .argv = {"/usr/sbin/cupsd", "-l"}},
      {.name = "Bluetooth.service",
       .description = "Bluetooth service",
       .active_state = "inactive",
       .unit_file_state = "disabled",
       .memory = 3 * kMiB,
       .program = "/usr/libexec/bluetooth/bluetoothd"},
      {.name = "avahi-daemon.service",
       .description = "  ",
       .active_state = "active",
       .unit_file_state = "enabled",
       .main_pid = 1300,
       .memory = 50 * kMiB,
       .program = "/usr/sbin/avahi-daemon"},
      {.name = "acme-updater.service",
       .description = " Acme Updater",
       .active_state = "active",
       .unit_file_state = "static",
       .main_pid = 3000,
       .memory = 120 * kMiB,
       .program = "/opt/acme/updater",
       .argv = {"updater", "--service"}},
      {.name = "talvo-guard.service",
       .description = "Garde",
       .active_state = "active",
       .unit_file_state = "enabled",
       .main_pid = 4000,
       .program = "/opt/g/g"},
      {.name = "helper.service",
       .active_state = "active",
       .unit_file_state = "enabled",
       .main_pid = 4100,
       .program = "/opt/TALVO/helper"},
      {.name = "manual-thing.service",
       .description = "Zulu manual",
       .unit_file_state = "static",
       .program = "/usr/local/bin/m"},
      {.name = "other-manual.service", .unit_file_state = "static", .program = "/opt/o/o"},
      {.name = "auto-thing.service",
       .description = "alpha auto",
       .unit_file_state = "enabled",
       .program = "/home/léa/bin/a"},
      {.name = "cron.service",
       .description = "Regular background program processing daemon",
       .active_state = "active",
       .unit_file_state = "enabled",
       .main_pid = 500,
       .program = "/usr/sbin/cron"},
      {.name = "dbus-broker.service",
       .active_state = "active",
       .unit_file_state = "enabled",
       .main_pid = 300,
       .program = "/usr/local/bin/dbus-broker"},
      {.name = "gdm.service",
       .active_state = "active",
       .unit_file_state = "enabled",
       .main_pid = 301,
       .program = "/opt/gdm/gdm"},
      {.name = "bad'name.service",
       .active_state = "active",
       .unit_file_state = "enabled",
       .main_pid = 5000,
       .program = "/opt/b/b"},
  };
}

// Running first (120 MiB before the two 50 MiB rows, which come in byte order
// of their shown names: C before a), then the stopped rows: B, Z, a.
constexpr std::string_view kListing =
    R"([{"name":"acme-updater.service","display":" Acme Updater","description":"",)"
    R"("running":true,"start_mode":"Manual","mem_mb":120,"shared":false,"kind":"tiers",)"
    R"("stopped_by_talvo":false},)"
    R"({"name":"cups.service","display":"CUPS Scheduler","description":"Impression. Inutile si )"
    R"(vous n'avez pas d'imprimante.","running":true,"start_mode":"Auto","mem_mb":50,)"
    R"("shared":false,"kind":"windows","stopped_by_talvo":false},)"
    R"({"name":"avahi-daemon.service","display":"avahi-daemon.service","description":"Annonce )"
    R"(et découverte des appareils du réseau local (imprimantes, partages). Souvent inutile sur )"
    R"(un poste seul.","running":true,"start_mode":"Auto","mem_mb":50,"shared":false,)"
    R"("kind":"windows","stopped_by_talvo":false},)"
    R"({"name":"Bluetooth.service","display":"Bluetooth service","description":"Bluetooth. )"
    R"(Inutile si vous n'utilisez ni casque, ni souris, ni clavier sans fil Bluetooth.",)"
    R"("running":false,"start_mode":"Disabled","mem_mb":0,"shared":false,"kind":"windows",)"
    R"("stopped_by_talvo":false},)"
    R"({"name":"manual-thing.service","display":"Zulu manual","description":"","running":false,)"
    R"("start_mode":"Manual","mem_mb":0,"shared":false,"kind":"tiers","stopped_by_talvo":true},)"
    R"({"name":"auto-thing.service","display":"alpha auto","description":"","running":false,)"
    R"("start_mode":"Auto","mem_mb":0,"shared":false,"kind":"tiers","stopped_by_talvo":false}])";

// Each row is serialised with service_info_to_value into one compact JSON array, so a whole
// listing is compared as one string.
std::string listing_text(const std::vector<ServiceInfo>& services) {
  Json list = Json::array();
  for (const ServiceInfo& service : services) list.push_back(service_info_to_value(service));
  return to_compact_json(list);
}

class ServicesQuery : public testing::Test {
 protected:
  void SetUp() override {
    auto started = test::StandinSystemd::start(machine());
    ASSERT_TRUE(started) << started.error();
    manager = std::move(*started);
  }

  test::TempFolder root;
  test::ScopedEnvironment local{"LOCALAPPDATA", root.path().string()};
  test::ScopedEnvironment system_bus{"DBUS_SYSTEM_BUS_ADDRESS", test::session_bus_address()};
  std::unique_ptr<test::StandinSystemd> manager;
};

TEST_F(ServicesQuery, ListsFiltersAnnotatesAndSortsTheManagersUnits) {
  root.write("TALVO/services.json", R"({"manual-thing.service":"Manual"})");
  // Bluetooth.service is treated as a catalogued service despite its capital letter. A blank
  // description falls back to the unit name, and stopped rows show mem_mb 0 even when the manager
  // reports memory.
  const auto services = list_windows_services();
  ASSERT_TRUE(services) << services.error();
  EXPECT_EQ(listing_text(*services), kListing);
}

TEST_F(ServicesQuery, AnUnreadableStoreOnlyDropsWhatQualifiedThroughIt) {
  root.write("TALVO/services.json", "{pas du json");
  // Invalid JSON in the store does not fail the listing. Only manual-thing, which qualified
  // through the store, is dropped, leaving 5 of the 6 rows.
  const auto services = list_windows_services();
  ASSERT_TRUE(services) << services.error();
  EXPECT_EQ(services->size(), 5u);
  for (const ServiceInfo& service : *services) EXPECT_FALSE(service.stopped_by_talvo);
}

TEST(ServicesQueryWithoutSystemd, FailsWithTheReason) {
  ASSERT_TRUE(test::session_bus_address()) << "run under dbus-run-session";
  const test::ScopedEnvironment system_bus("DBUS_SYSTEM_BUS_ADDRESS", test::session_bus_address());
  const auto services = list_windows_services();
  ASSERT_FALSE(services);
  EXPECT_TRUE(services.error().starts_with(
      "Lecture des services impossible : systemd ne fonctionne pas sur ce système"))
      << services.error();
}

// Builds a Raw row with process id 0 and the given fields. The tests set other fields afterwards
// as needed.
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
  std::vector<Raw> rows = {raw("cups.service", "Running", "Auto", "/usr/sbin/cupsd"),
                           raw("talvo-core.service", "Running", "Auto", "/opt/x"),
                           raw("saned.service", "Running", "Auto", "/usr/sbin/saned")};
  rows[0].process_id = 7;
  rows[1].process_id = 7;
  rows[2].process_id = 8;
  // Sharing is counted over every row before filtering. Process 7 has two rows, so cups counts as
  // shared even though talvo-core is dropped; saned alone on process 8 is not shared.
  const std::vector<ServiceInfo> services =
      annotate_services(rows, {}, count_process_services(rows));
  ASSERT_EQ(services.size(), 2u);
  EXPECT_TRUE(services[0].shared);
  EXPECT_FALSE(services[1].shared);
}

TEST(AnnotateServices, AStoppedServiceHasNoMemoryAndIsNotShared) {
  std::vector<Raw> rows = {raw("cups.service", "Stopped", "Manual", ""),
                           raw("geoclue.service", "Stopped", "", "")};
  rows[0].mem = 1u << 30;
  // Both rows have process id 0, yet neither is shared because they are stopped. The 1 GiB of
  // memory is shown as 0.
  const std::vector<ServiceInfo> services =
      annotate_services(rows, {}, count_process_services(rows));
  ASSERT_EQ(services.size(), 2u);
  EXPECT_EQ(services[0].mem_mb, 0u);
  EXPECT_FALSE(services[0].shared);
  EXPECT_EQ(services[1].start_mode, "");
  // An empty start mode stays empty, and a missing description falls back to the unit name.
  EXPECT_EQ(services[1].display, "geoclue.service");
}

TEST(AnnotateServices, StoppedByTalvoNeedsTheExactName) {
  const std::vector<Raw> rows = {raw("cups.service", "Stopped", "Disabled", "")};
  // The store key must match exactly: here letter case matters, unlike in find_service.
  EXPECT_TRUE(annotate_services(rows, {{"cups.service", "Manual"}}, {})[0].stopped_by_talvo);
  EXPECT_FALSE(annotate_services(rows, {{"CUPS.service", "Manual"}}, {})[0].stopped_by_talvo);
}

TEST(AnnotateServices, CriticalUnitsAreNeverListedEvenFromTheCatalogue) {
  const std::vector<Raw> rows = {raw("systemd-journald.service", "Running", "Auto", "/opt/j"),
                                 raw("NetworkManager.service", "Running", "Auto", "/opt/nm"),
                                 raw("udisks2.service", "Running", "Auto", "/opt/u"),
                                 raw("polkit.service", "Running", "Auto", "/opt/p"),
                                 raw("lightdm.service", "Running", "Auto", "/opt/l")};
  // Every one of these critical units is dropped, whatever its state or program path.
  EXPECT_TRUE(annotate_services(rows, {}, {}).empty());
}

TEST(SortServices, IsStableForEqualRows) {
  std::vector<ServiceInfo> services = {{.name = "b", .display = "Même"},
                                       {.name = "a", .display = "Même"},
                                       {.name = "c", .display = "A", .running = true}};
  // c runs, so it goes first. b and a are equal in every sort key and keep their input order.
  sort_services(services);
  EXPECT_EQ(services[0].name, "c");
  EXPECT_EQ(services[1].name, "b");
  EXPECT_EQ(services[2].name, "a");
}

TEST(FindService, ComparesAsciiLettersWithoutCase) {
  const std::vector<ServiceInfo> services = {{.name = "ModemManager.service"},
                                             {.name = "Éco.service"}};
  EXPECT_EQ(find_service(services, "modemmanager.SERVICE")->name, "ModemManager.service");
  // Only ASCII letters are folded, so "é" and "É" count as different and nothing is found.
  EXPECT_EQ(find_service(services, "éco.service"), std::nullopt);
  EXPECT_EQ(find_service(services, "cups.service"), std::nullopt);
}

TEST(OptimizerServices, HoldTheDesktopServicesInOrder) {
  std::vector<std::string_view> names;
  for (const OptimizerService& service : optimizer_services) {
    names.push_back(service.name);
    EXPECT_FALSE(service.text.empty()) << service.name;
    // Every catalogue entry has text, and none is critical, so the catalogue and the critical list
    // never overlap.
    EXPECT_FALSE(is_critical_service(service.name)) << service.name;
  }
  EXPECT_EQ(names,
            (std::vector<std::string_view>{
                "cups-browsed.service", "cups.service", "bluetooth.service", "ModemManager.service",
                "avahi-daemon.service", "speech-dispatcher.service", "apport.service",
                "whoopsie.service", "kerneloops.service", "geoclue.service", "saned.service",
                "pcscd.service", "brltty.service", "rpcbind.service", "snapd.service"}));
  // The catalogue lookup also ignores ASCII case.
  EXPECT_EQ(find_optimizer_service("MODEMMANAGER.service")->name, "ModemManager.service");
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

// Names are limited to 256 bytes. The nine allowed signs are blank, _, ., -, @, $, #, { and }. A
// backslash escape, an accented letter, quotes and a tab are all rejected.
INSTANTIATE_TEST_SUITE_P(Names, ServiceNames,
                         testing::Values(NameCase{"Bytes256", std::string(256, 'a'), true},
                                         NameCase{"Bytes257", std::string(257, 'a'), false},
                                         NameCase{"Empty", "", false},
                                         NameCase{"EverySign", "Svc 1_a.b-c@d$e#f{g}", true},
                                         NameCase{"Instance", "getty@tty1.service", true},
                                         NameCase{"EscapedUnitName", "a\\x2db.service", false},
                                         NameCase{"AccentedLetter", "Sérvice", false},
                                         NameCase{"SingleQuote", "Svc'1", false},
                                         NameCase{"DoubleQuote", "Svc\"1", false},
                                         NameCase{"Tab", "Svc\t1", false}),
                         test::CaseName());

struct PathCase {
  std::string name;
  std::string path;
  bool third_party;
};

class ServicePaths : public testing::TestWithParam<PathCase> {};

TEST_P(ServicePaths, BelongToOtherSoftwareOutsideTheSystemsFolders) {
  EXPECT_EQ(is_third_party_service(GetParam().path), GetParam().third_party);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ServicePaths,
    testing::Values(PathCase{"Opt", "/opt/acme/agent --daemon", true},
                    PathCase{"QuotedOpt", "\"/opt/Acme Tools/agent\" -k", true},
                    PathCase{"UsrLocal", "/usr/local/bin/agent", true},
                    PathCase{"Home", "/home/léa/bin/agent", true},
                    PathCase{"UsrSbin", "/usr/sbin/cupsd -l", false},
                    PathCase{"UsrLib", "/usr/lib/systemd/systemd-logind", false},
                    PathCase{"MergedBin", "/bin/sh -c true", false},
                    PathCase{"Lib64", "/lib64/ld-linux-x86-64.so.2", false},
                    PathCase{"SiblingOfUsr", "/usrdata/agent", true}, PathCase{"Empty", "", false},
                    PathCase{"OnlyQuotesAndBlanks", "  \"\" ", false}),
    test::CaseName());

struct CriticalCase {
  std::string name;
  std::string unit;
  bool critical;
};

class CriticalServices : public testing::TestWithParam<CriticalCase> {};

TEST_P(CriticalServices, AreTheDesktopsOwnFoundations) {
  EXPECT_EQ(is_critical_service(GetParam().unit), GetParam().critical);
}

INSTANTIATE_TEST_SUITE_P(
    Units, CriticalServices,
    testing::Values(CriticalCase{"Dbus", "dbus.service", true},
                    CriticalCase{"DbusBroker", "dbus-broker.service", true},
                    CriticalCase{"SystemdAny", "systemd-resolved.service", true},
                    CriticalCase{"Gdm3", "gdm3.service", true},
                    CriticalCase{"DisplayManager", "display-manager.service", true},
                    CriticalCase{"NetworkManagerWait", "NetworkManager-wait-online.service", true},
                    CriticalCase{"Udisks2", "udisks2.service", true},
                    CriticalCase{"Polkit", "polkit.service", true},
                    CriticalCase{"Cups", "cups.service", false},
                    CriticalCase{"SystemdLookAlike", "my-systemd-helper.service", false}),
    test::CaseName());

}  // namespace
}  // namespace talvo
