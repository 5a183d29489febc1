#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files/file_identity.h"

namespace talvo::platform {

// One descriptor of a process that leads to a regular file, at the moment it
// was looked at.
struct DescriptorFile {
  FileIdentity identity;
  std::string path;          // where the kernel says it leads, as bytes
  bool for_writing = false;  // opened to write, alone or with reading

  bool operator==(const DescriptorFile&) const = default;
};

// Whether an fdinfo text's "flags" name a descriptor opened to write; none
// when it has no flags in octal.
std::optional<bool> fdinfo_opens_for_writing(std::string_view fdinfo);

// The regular files the process holds open, through /proc/<pid>/fd and the
// access mode of /proc/<pid>/fdinfo (`root` stands for /proc in tests). Only
// the descriptors whose path `wanted` accepts are looked at closer; all of
// them when it is empty. Looking needs the rights to trace the process (the
// user's own ones, or root); fails with the reason when it is gone or not
// ours to see.
std::expected<std::vector<DescriptorFile>, std::string> read_open_files(
    std::uint32_t pid, const std::function<bool(std::string_view path)>& wanted = {},
    const std::filesystem::path& root = "/proc");

// The files the process has mapped writable and shared (/proc/<pid>/maps
// "rw-s"), whose path `wanted` accepts, each once, as descriptors open to
// write: writing into such a mapping writes the file with no system call.
// Fails with the reason when the maps may not be read.
std::expected<std::vector<DescriptorFile>, std::string> read_shared_writable_maps(
    std::uint32_t pid, const std::function<bool(std::string_view path)>& wanted = {},
    const std::filesystem::path& root = "/proc");

// The processes whose /proc entry belongs to the user, by id, in no order.
std::vector<std::uint32_t> process_ids_of_user(std::uint32_t uid,
                                               const std::filesystem::path& root = "/proc");

}  // namespace talvo::platform
