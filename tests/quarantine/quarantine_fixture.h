#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "kit/environment.h"
#include "kit/temp_folder.h"
#include "quarantine/quarantine_entry.h"

namespace talvo::test {

// A data folder of its own (LOCALAPPDATA) and a folder of user files beside it.
class QuarantineTest : public testing::Test {
 protected:
  std::filesystem::path data() const { return root_ / "local" / "TALVO"; }
  std::filesystem::path vault() const { return data() / "quarantine"; }
  std::filesystem::path index_file() const { return vault() / "index.json"; }
  std::filesystem::path key_file() const { return data() / "quarantine.key"; }
  std::filesystem::path blob_of(const QuarantineEntry& entry) const {
    return vault() / entry.stored;
  }

  // A user file under the files folder, with its folders.
  std::filesystem::path user_file(std::string_view name, std::string_view bytes) const;
  std::filesystem::path files() const { return root_ / "files"; }

  // Names of the .qbin files in the quarantine folder, sorted.
  std::vector<std::string> blob_names() const;

  // Every file under the temporary root, outside the quarantine folder, with its content.
  std::vector<std::string> files_outside_vault() const;

  // Quarantines a fresh user file and fails the test when that does not work.
  QuarantineEntry quarantined(std::string_view name, std::string_view bytes) const;

 private:
  TempFolder root_;
  ScopedEnvironment local_{"LOCALAPPDATA", (root_ / "local").string()};
};

std::string sha256_hex(std::string_view bytes);

// Names a case of a table of file modes by its octal digits: "Mode0644".
struct ModeName {
  std::string operator()(const testing::TestParamInfo<std::filesystem::perms>& info) const;
};

// The error text, or a text that names the unexpected success.
template <typename T>
std::string error_of(const std::expected<T, std::string>& result) {
  return result ? std::string("(succeeded)") : result.error();
}

}  // namespace talvo::test
