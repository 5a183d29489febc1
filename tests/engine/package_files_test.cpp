// A scan over files of an installed package, by a fixture dpkg database: the
// file still as its package installed it stays where it is, the one changed
// since goes into quarantine like any other.

#include "engine/package_files.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "desktop/headless_application.h"
#include "engine/scan_driver.h"
#include "kit/environment.h"
#include "kit/package_database.h"
#include "kit/sample_text.h"
#include "kit/temp_folder.h"
#include "quarantine/quarantine_list.h"
#include "quarantine/quarantine_store.h"
#include "store/history.h"
#include "store/stats.h"

namespace talvo {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPackage = "outils-fixture";

class PackageFilesInAScan : public testing::Test {
 protected:
  void SetUp() override {
    // History and quarantine are cleared so the "Non traitée" events and quarantine entries
    // counted below come from this test's scan alone; stats are not cleared, which is why the test
    // compares differences.
    history_clear();
    quarantine_clear_all();
    app->add_window("main");
    window = app->window("main");
    const std::string eicar = test::eicar_text();
    shipped = tree.write("usr/bin/outil", eicar);
    conffile = tree.write("etc/outil.conf", eicar);
    changed = tree.write("usr/lib/outil.so", eicar);
    // The database records shipped and changed as package files and conffile in the separate list,
    // as they are at this point; the append below makes changed differ from its record while it
    // still holds the threat text.
    test::write_package_database(database.path(), kPackage, {shipped, changed}, {conffile});
    // Changed after the package recorded it, and still matching.
    std::ofstream(changed, std::ios::app) << "\n# ajouté\n";
  }
  void TearDown() override { quarantine_clear_all(); }

  test::TempFolder tree;
  test::TempFolder database;
  // Members are built in declaration order, so database's folder exists before this is built from
  // its path; it sets the package database for the fixture's lifetime.
  const test::ScopedPackageDatabase packages{database.path()};
  fs::path shipped;
  fs::path conffile;
  fs::path changed;
  std::shared_ptr<desktop::HeadlessApplication> app = desktop::HeadlessApplication::create();
  std::shared_ptr<desktop::Window> window;
};

// Linear search on the native path string; on a miss it records a non-fatal failure and returns a
// default-constructed FileResult, so the test goes on to report its other checks.
const FileResult& result_for(const ScanSummary& summary, const fs::path& file) {
  for (const FileResult& result : summary.results) {
    if (result.found.path() == file.native()) return result;
  }
  static const FileResult none{};
  ADD_FAILURE() << "no result for " << file;
  return none;
}

TEST_F(PackageFilesInAScan, AFileAsItsPackageInstalledItStaysAndAChangedOneIsQuarantined) {
  const Stats before = stats_load();
  const ScanSummary summary = path_scan_job(window, tree.path().native());

  // All three files hold the threat text, so each counts as found, whether it is then quarantined
  // or left in place.
  EXPECT_EQ(summary.threats_found, 3u);
  const std::string kept = left_in_place_text(kPackage);
  EXPECT_EQ(kept,
            "Laissé en place : fichier du paquet « outils-fixture », identique à sa version "
            "installée");
  for (const fs::path& file : {shipped, conffile}) {
    const FileResult& result = result_for(summary, file);
    EXPECT_FALSE(result.quarantined) << file;
    EXPECT_EQ(result.left_in_place, kept) << file;
    EXPECT_EQ(test::read_file(file), test::eicar_text()) << file;
  }
  const FileResult& moved = result_for(summary, changed);
  EXPECT_TRUE(moved.quarantined);
  EXPECT_EQ(moved.left_in_place, "");
  EXPECT_FALSE(fs::exists(changed));
  EXPECT_EQ(quarantine_list().entries.size(), 1u);

  const Json shown = scan_summary_to_json(summary);
  for (const Json& result : shown["results"]) {
    EXPECT_EQ(result["left_in_place"], result["quarantined"] == true ? "" : kept);
  }

  const Stats after = stats_load();
  // One file was moved and two were left, so the counters grow by 1 and 2 over their values before
  // the scan.
  EXPECT_EQ(after.threats_blocked - before.threats_blocked, 1u);
  EXPECT_EQ(after.threats_unhandled - before.threats_unhandled, 2u);
  std::size_t left = 0;
  for (const HistoryEvent& event : history_load()) {
    if (event.status != "Non traitée") continue;
    ++left;
    EXPECT_NE(event.detail.find(kept), std::string::npos) << event.detail;
    EXPECT_EQ(event.title, "Menace détectée");
  }
  EXPECT_EQ(left, 2u);
}

// A dpkg-query of the user's, first on PATH, that says every file is its
// package's and as installed.
TEST_F(PackageFilesInAScan, ADpkgQueryFirstOnPathChangesNothing) {
  const test::TempFolder planted;
  // Answers -S by naming a package for any path, and --control-show with one md5sums-style line:
  // the changed file's current MD5 and its path without the leading slash, so by this program's
  // word changed is as installed.
  const fs::path program = planted.write(
      "bin/dpkg-query",
      fmt::format("#!/bin/sh\ncase \"$2\" in\n-S) echo \"evilpkg: $3\" ;;\n"
                  "--control-show) echo \"{}  {}\" ;;\n*) exit 1 ;;\nesac\n",
                  test::md5_hex(test::read_file(changed)), changed.relative_path().native()));
  fs::permissions(program, fs::perms::owner_all);
  const char* path = std::getenv("PATH");
  const test::ScopedEnvironment first(
      "PATH", program.parent_path().native() + ":" + (path == nullptr ? "" : path));

  const ScanSummary summary = path_scan_job(window, tree.path().native());
  // These hold only if the scan's verdict on changed does not follow the planted program, while
  // shipped is still judged through the fixture database.
  EXPECT_TRUE(result_for(summary, changed).quarantined);
  EXPECT_FALSE(fs::exists(changed));
  EXPECT_EQ(result_for(summary, shipped).left_in_place, left_in_place_text(kPackage));
}

TEST_F(PackageFilesInAScan, WithoutThePackageDatabaseEveryMatchIsQuarantined) {
  const test::TempFolder empty;
  fs::create_directories(empty.path() / "info");
  std::ofstream(empty.path() / "status");
  // Built after the fixture's own, it replaces the fixture database for this test: an info folder
  // and an empty status file list no package, so all three matches are quarantined.
  const test::ScopedPackageDatabase none(empty.path());
  const ScanSummary summary = path_scan_job(window, tree.path().native());
  EXPECT_EQ(summary.threats_found, 3u);
  for (const FileResult& result : summary.results) EXPECT_TRUE(result.quarantined) << result.path;
}

}  // namespace
}  // namespace talvo
