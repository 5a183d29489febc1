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
  if (EVP_Q_digest(nullptr, "MD5", nullptr, bytes.data(), bytes.size(), digest, &length) != 1) {
    return {};
  }
  std::string hex;
  for (std::size_t i = 0; i < length; ++i) hex += fmt::format("{:02x}", digest[i]);
  return hex;
}

void write_package_database(const std::filesystem::path& database, std::string_view package,
                            const std::vector<std::filesystem::path>& files,
                            const std::vector<std::filesystem::path>& conffiles) {
  std::filesystem::create_directories(database / "info");
  std::ofstream status(database / "status");
  status << "Package: " << package
         << "\nStatus: install ok installed\nPriority: optional\nSection: utils\n"
            "Maintainer: Équipe <equipe@example.org>\nArchitecture: all\nVersion: 1.0-1\n";
  if (!conffiles.empty()) {
    status << "Conffiles:\n";
    for (const auto& file : conffiles) {
      status << " " << file.native() << " " << md5_hex(read_file(file)) << "\n";
    }
  }
  status << "Description: outils de la fixture\n\n";
  std::ofstream list(database / "info" / (std::string(package) + ".list"));
  list << "/.\n";
  for (const auto& file : files) list << file.native() << "\n";
  for (const auto& file : conffiles) list << file.native() << "\n";
  std::ofstream sums(database / "info" / (std::string(package) + ".md5sums"));
  for (const auto& file : files) {
    sums << md5_hex(read_file(file)) << "  " << file.relative_path().native() << "\n";
  }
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
