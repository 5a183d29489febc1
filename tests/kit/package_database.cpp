/*
 * Writes dpkg database fixtures. write_package_database gives each package a status paragraph and
 * calls add_package_files for its list and md5sums files under info/, then writes a diversions
 * file if there are any diversions. A file's sum is the MD5 of its content at the time of writing,
 * unless the package records a sum of its own for that path. ScopedPackageDatabase puts a
 * FixtureDatabase whose root is the given folder in place for the life of the object.
 */
#include "kit/package_database.h"

#include <fstream>
#include <memory>
#include <utility>

#include <fmt/format.h>
#include <openssl/evp.h>

#include "kit/temp_folder.h"
#include "platform/system/dpkg_package_files.h"

namespace talvo::test {

std::string md5_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  std::size_t length = 0;
  // An empty string is returned when the digest fails.
  if (EVP_Q_digest(nullptr, "MD5", nullptr, bytes.data(), bytes.size(), digest, &length) != 1) {
    return {};
  }
  std::string hex;
  // Two lower-case digits per byte: the 16 bytes of an MD5 give 32 characters.
  for (std::size_t i = 0; i < length; ++i) hex += fmt::format("{:02x}", digest[i]);
  return hex;
}

void add_package_files(const std::filesystem::path& database, const FixturePackage& package) {
  std::filesystem::create_directories(database / "info");
  std::ofstream list(database / "info" / (package.name + ".list"));
  // The list starts with the root folder's own entry, followed by files and then conffiles.
  list << "/.\n";
  for (const auto& file : package.files) list << file.native() << "\n";
  for (const auto& file : package.conffiles) list << file.native() << "\n";
  std::ofstream sums(database / "info" / (package.name + ".md5sums"));
  for (const auto& file : package.files) {
    const auto recorded = package.md5sums.find(file);
    // md5sums paths drop the leading slash, so /usr/bin/x is written as usr/bin/x. Conffiles are
    // not listed here; their sums go into status.
    sums << (recorded != package.md5sums.end() ? recorded->second : md5_hex(read_file(file)))
         << "  " << file.relative_path().native() << "\n";
  }
}

void write_package_database(const std::filesystem::path& database,
                            const std::vector<FixturePackage>& packages,
                            const std::vector<FixtureDiversion>& diversions) {
  std::filesystem::create_directories(database / "info");
  std::ofstream status(database / "status");
  for (const FixturePackage& package : packages) {
    status << "Package: " << package.name
           << "\nStatus: install ok installed\nPriority: optional\nSection: utils\n"
              "Maintainer: Équipe <equipe@example.org>\nArchitecture: all\nVersion: 1.0-1\n";
    if (!package.conffiles.empty()) {
      status << "Conffiles:\n";
      for (const auto& file : package.conffiles) {
        // A conffile's sum is always taken from its content at the time of writing; the md5sums
        // map is not used for it.
        status << " " << file.native() << " " << md5_hex(read_file(file)) << "\n";
      }
    }
    status << "Description: outils de la fixture\n\n";
    add_package_files(database, package);
  }
  // With no diversions, no diversions file is written at all.
  if (diversions.empty()) return;
  std::ofstream diverted(database / "diversions");
  for (const FixtureDiversion& diversion : diversions) {
    // Three lines per diversion: the original path, the diverted path, then the package.
    diverted << diversion.from.native() << "\n"
             << diversion.to.native() << "\n"
             << diversion.package << "\n";
  }
}

void write_package_database(const std::filesystem::path& database, std::string_view package,
                            const std::vector<std::filesystem::path>& files,
                            const std::vector<std::filesystem::path>& conffiles) {
  // One package with no recorded sums and no diversions.
  write_package_database(database, {{std::string(package), files, conffiles}});
}

namespace {

class FixtureDatabase final : public platform::PackageDatabase {
 public:
  explicit FixtureDatabase(std::filesystem::path database) : database_(std::move(database)) {}
  std::filesystem::path root() override { return database_; }

 private:
  std::filesystem::path database_;
};

}  // namespace

ScopedPackageDatabase::ScopedPackageDatabase(const std::filesystem::path& database)
    : stand_in_(std::make_shared<FixtureDatabase>(database)) {}

}  // namespace talvo::test
