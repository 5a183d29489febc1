/*
 * Golden checks for the command records: each case turns one record into a Json value through its
 * *_to_value function and requires to_compact_json to give exactly the stored text. Matching whole
 * strings pins down the key order, the absence of spaces, how numbers are spelled and when a field
 * is written as null. Cases cover records left at their defaults, optional values set and unset,
 * floating sizes that are not finite, very large or very small, and text that is not valid UTF-8.
 */
#include "store/command_records.h"

#include <limits>

#include <gtest/gtest.h>

#include "kit/case_name.h"

namespace talvo {
namespace {

// One table row: the value is built when the table is built, and written is the complete compact
// text expected for it, byte for byte.
struct GoldenCase {
  // Label that PrintTo shows when a row fails.
  std::string name;
  // Already converted by a *_to_value call in the table, so the test only checks how that value is
  // serialized.
  Json value;
  // Non-ASCII text such as « été » is expected raw, not escaped, and a lone invalid byte such as
  // 0xE9 as the three bytes of U+FFFD. Whole doubles keep a fraction (32.0, 0.0); 1e15 stays fixed
  // as 1000000000000000.0 while 1e16 is written 1e16, and 0.00001 stays fixed while 5.12e-7 does
  // not.
  std::string written;
};

// GoogleTest finds this overload by argument lookup and prints only the name, instead of the raw
// bytes of the struct, in failure messages.
void PrintTo(const GoldenCase& c, std::ostream* out) {
  *out << c.name;
}

// Parameterized over GoldenCase; its instances are the rows listed below.
class CommandRecordForm : public testing::TestWithParam<GoldenCase> {};

// One comparison per row: any change of key order, spacing or number format makes the strings
// differ.
TEST_P(CommandRecordForm, IsCompactInFieldOrder) {
  EXPECT_EQ(to_compact_json(GetParam().value), GetParam().written);
}

// A quiet NaN in a size field is expected as null, since JSON has no spelling for it.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Infinity is likewise expected as null, as the usb_drive_sizes_not_finite row shows for free_gb.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Several rows pin down defaults and nulls: a snapshot with memory_unread set writes both memory
// totals as null instead of 0 while cpu_global stays 3; a process given only name, memory and CPU
// is written with count 0 and no commands; an unset vram_mb or error is null; a usb scan report
// built from six values gets unscanned_members 0 and an empty reason; and the empty update_info
// still writes all seven keys.
INSTANTIATE_TEST_SUITE_P(
    Records, CommandRecordForm,
    testing::Values(
        GoldenCase{"update_info",
                   update_info_to_value({true, "1.0.7", "1.1.0", false, "Corrections « été »",
                                         "update_available", "Version 1.1.0 disponible."}),
                   R"({"available":true,"current_version":"1.0.7","latest_version":"1.1.0",)"
                   R"("mandatory":false,"release_notes":"Corrections « été »",)"
                   R"("status":"update_available","message":"Version 1.1.0 disponible."})"},
        GoldenCase{"update_info_empty", update_info_to_value({}),
                   R"({"available":false,"current_version":"","latest_version":"",)"
                   R"("mandatory":false,"release_notes":"","status":"","message":""})"},
        GoldenCase{"sandbox_report_of_a_readable_file",
                   sandbox_report_to_value({"setup.exe",
                                            4096,
                                            7.25,
                                            true,
                                            {"Trojan_Generic"},
                                            {"cmd.exe /c"},
                                            "Malveillant",
                                            std::nullopt,
                                            "PE"}),
                   R"({"file_name":"setup.exe","size_bytes":4096,"entropy":7.25,"is_pe":true,)"
                   R"("detections":["Trojan_Generic"],"iocs":["cmd.exe /c"],)"
                   R"("verdict":"Malveillant","error":null,"executable_kind":"PE"})"},
        GoldenCase{"sandbox_report_of_an_unreadable_file",
                   sandbox_report_to_value(
                       {"x.bin", 0, 0.0, false, {}, {}, "Erreur", "Lecture impossible", ""}),
                   R"({"file_name":"x.bin","size_bytes":0,"entropy":0.0,"is_pe":false,)"
                   R"("detections":[],"iocs":[],"verdict":"Erreur","error":"Lecture impossible",)"
                   R"("executable_kind":""})"},
        GoldenCase{"kill_report", kill_report_to_value({2, true, "2 processus arrêtés."}),
                   R"({"killed":2,"allowed":true,"message":"2 processus arrêtés."})"},
        GoldenCase{"temp_clean_report", temp_clean_report_to_value({12, 3, 1}),
                   R"({"files_deleted":12,"mb_freed":3,"skipped":1})"},
        GoldenCase{"dashboard_stats",
                   dashboard_stats_to_value({85,
                                             1200,
                                             3,
                                             5,
                                             true,
                                             6000,
                                             16000,
                                             37,
                                             "À jour",
                                             "Il y a 2 h",
                                             {{"statistiques", "illisibles"}}}),
                   R"({"score":85,"files_scanned":1200,"threats_blocked":3,"rules_count":5,)"
                   R"("realtime_active":true,"used_mem_mb":6000,"total_mem_mb":16000,)"
                   R"("mem_percent":37,"db_status":"À jour","last_scan_label":"Il y a 2 h",)"
                   R"("unread_facts":[{"fact":"statistiques","reason":"illisibles"}]})"},
        GoldenCase{
            "system_snapshot",
            system_snapshot_to_value({16000,
                                      6000,
                                      12,
                                      {{"firefox", 900, 4, 2, {"firefox", "firefox -P x"}},
                                       {"code", 700, 1}}}),
            R"({"total_mem_mb":16000,"used_mem_mb":6000,"cpu_global":12,"processes":[)"
            R"({"name":"firefox","mem_mb":900,"cpu":4,"count":2,"commands":["firefox",)"
            R"("firefox -P x"]},{"name":"code","mem_mb":700,"cpu":1,"count":0,"commands":[]}],)"
            R"("memory_unread":null})"},
        GoldenCase{"system_snapshot_empty", system_snapshot_to_value({}),
                   R"({"total_mem_mb":0,"used_mem_mb":0,"cpu_global":0,"processes":[],)"
                   R"("memory_unread":null})"},
        GoldenCase{"system_snapshot_memory_unread",
                   system_snapshot_to_value({.total_mem_mb = 0,
                                             .used_mem_mb = 0,
                                             .cpu_global = 3,
                                             .processes = {},
                                             .memory_unread = "Mémoire illisible : /proc/meminfo"}),
                   R"({"total_mem_mb":null,"used_mem_mb":null,"cpu_global":3,"processes":[],)"
                   R"("memory_unread":"Mémoire illisible : /proc/meminfo"})"},
        GoldenCase{"usb_drive_whole_gigabytes",
                   usb_drive_to_value({"/media/key", "Clé USB", 32.0, 12.5, false, true,
                                       "2f6d656469612f6b6579"}),
                   R"({"mount":"/media/key","name":"Clé USB","total_gb":32.0,"free_gb":12.5,)"
                   R"("write_protected":false,"protect_pending":true,)"
                   R"("key":"2f6d656469612f6b6579"})"},
        GoldenCase{"usb_drive_sizes_not_finite",
                   usb_drive_to_value({"/media/key", "Clé", kNaN, kInfinity, true, false, "2f"}),
                   R"({"mount":"/media/key","name":"Clé","total_gb":null,"free_gb":null,)"
                   R"("write_protected":true,"protect_pending":false,"key":"2f"})"},
        GoldenCase{"usb_drive_tiny_and_huge_sizes",
                   usb_drive_to_value({"/m", "n", 1e16, 5.12e-7, false, false, "2f"}),
                   R"({"mount":"/m","name":"n","total_gb":1e16,"free_gb":5.12e-7,)"
                   R"("write_protected":false,"protect_pending":false,"key":"2f"})"},
        GoldenCase{"usb_drive_fixed_notation_edges",
                   usb_drive_to_value({"/m", "n", 1e15, 0.00001, false, false, "2f"}),
                   R"({"mount":"/m","name":"n","total_gb":1000000000000000.0,"free_gb":0.00001,)"
                   R"("write_protected":false,"protect_pending":false,"key":"2f"})"},
        GoldenCase{"startup_entry",
                   startup_entry_to_value({.name = "Agent",
                                           .display = "Agent de synchro",
                                           .command = "\"C:\\a.exe\" /min",
                                           .location = "HKCU",
                                           .enabled = true,
                                           .can_toggle = false,
                                           .reason = "",
                                           .key = "4167656e742e6465736b746f70"}),
                   R"({"name":"Agent","display":"Agent de synchro","command":"\"C:\\a.exe\" /min",)"
                   R"("location":"HKCU","enabled":true,"can_toggle":false,"reason":"",)"
                   R"("key":"4167656e742e6465736b746f70"})"},
        GoldenCase{"gpu_adapter", gpu_adapter_to_value({"Carte", "31.0.15", 8192}),
                   R"({"name":"Carte","driver":"31.0.15","vram_mb":8192})"},
        GoldenCase{"gpu_adapter_memory_untold", gpu_adapter_to_value({"Carte", "i915 6.1", {}}),
                   R"({"name":"Carte","driver":"i915 6.1","vram_mb":null})"},
        GoldenCase{"net_connection",
                   net_connection_to_value({"93.184.216.34", 443, "Established", "PID 4242"}),
                   R"({"remote":"93.184.216.34","port":443,"state":"Established",)"
                   R"("process":"PID 4242"})"},
        GoldenCase{"usb_scan_report_without_error",
                   usb_scan_report_to_value({"/media/key", 40, 1, 1, 1500, std::nullopt}),
                   R"({"mount":"/media/key","files_scanned":40,"threats_found":1,)"
                   R"("quarantined":1,"duration_ms":1500,"error":null,"unscanned_members":0,)"
                   R"("unscanned_reason":""})"},
        GoldenCase{"usb_scan_report_partial",
                   usb_scan_report_to_value({"/media/key", 40, 0, 0, 1500, std::nullopt, 2,
                                             "/media/key/a.zip : chiffré"}),
                   R"({"mount":"/media/key","files_scanned":40,"threats_found":0,)"
                   R"("quarantined":0,"duration_ms":1500,"error":null,"unscanned_members":2,)"
                   R"("unscanned_reason":"/media/key/a.zip : chiffré"})"},
        GoldenCase{"usb_scan_report_interrupted",
                   usb_scan_report_to_value({"", 0, 0, 0, 0, "Scan interrompu"}),
                   R"({"mount":"","files_scanned":0,"threats_found":0,"quarantined":0,)"
                   R"("duration_ms":0,"error":"Scan interrompu","unscanned_members":0,)"
                   R"("unscanned_reason":""})"},
        GoldenCase{"firewall_status", firewall_status_to_value({true, false, true, false}),
                   R"({"domain":true,"private":false,"public":true,"all_on":false})"},
        GoldenCase{"web_status", web_status_to_value({true, 6}),
                   R"({"enabled":true,"blocked_count":6})"},
        GoldenCase{"invalid_utf8_in_a_text", kill_report_to_value({0, false, "caf\xE9"}),
                   "{\"killed\":0,\"allowed\":false,\"message\":\"caf\xEF\xBF\xBD\"}"}),
    test::CaseName());

}  // namespace
}  // namespace talvo
