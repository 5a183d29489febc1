// Turns folders of built page files into the embedded asset table:
//   talvo_asset_embedder --output <file.cpp> --root <folder> [--root <folder>...]
// Each file under a root is embedded under its path relative to that root.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "asset_source_writer.h"
#include "brotli_pack.h"
#include "page_files.h"
#include "perfect_hash_builder.h"

namespace {

namespace codegen = talvo::codegen;

// Both members are filled by parse_options before any other code reads them.
struct Options {
  std::filesystem::path output;
  std::vector<std::filesystem::path> roots;
};

// Reads flag and value pairs from argv[1] on, and a repeated --output replaces the earlier one.
// The loop never reads a trailing flag that has no value. That case makes argc even, which the
// check after the loop rejects as a usage error.
std::expected<Options, std::string> parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view flag = argv[i];
    if (flag == "--output") {
      options.output = argv[i + 1];
    } else if (flag == "--root") {
      options.roots.emplace_back(argv[i + 1]);
    } else {
      return std::unexpected("unknown option " + std::string(flag));
    }
  }
  if (argc % 2 == 0 || options.output.empty() || options.roots.empty()) {
    return std::unexpected(
        "usage: talvo_asset_embedder --output <file.cpp> --root <folder> [--root <folder>...]");
  }
  return options;
}

// Only .wav files are compressed in binary mode; every other path is compressed in text mode.
bool is_text(std::string_view path) {
  return !path.ends_with(".wav");
}

std::expected<std::string, std::string> table_source(const Options& options) {
  auto files = codegen::collect_page_files(options.roots);
  if (!files) return std::unexpected(files.error());
  // Renaming must come before checking and compression, because it changes script and style paths
  // and rewrites the bytes of /index.html.
  if (auto named = codegen::apply_content_hashed_names(*files); !named) {
    return std::unexpected(named.error());
  }
  if (auto checked = codegen::check_page_set(*files); !checked) {
    return std::unexpected(checked.error());
  }

  std::vector<codegen::PackedAsset> assets;
  std::vector<std::string> paths;
  for (const codegen::PageFile& file : *files) {
    auto stream = codegen::brotli_compress(file.bytes, is_text(file.path));
    if (!stream) return std::unexpected(file.path + ": " + stream.error());
    assets.push_back({file.path, std::move(*stream)});
    paths.push_back(file.path);
  }
  // paths is filled in the same order as assets, so the key indexes held in the hash's slots are
  // also indexes into assets.
  auto hash = codegen::build_perfect_hash(paths);
  if (!hash) return std::unexpected(hash.error());
  return codegen::asset_table_source(assets, *hash);
}

}  // namespace

// Exits with 2 on a usage error and with 1 when building or writing the table fails.
int main(int argc, char** argv) {
  const auto options = parse_options(argc, argv);
  if (!options) {
    std::cerr << options.error() << '\n';
    return 2;
  }
  const auto source = table_source(*options);
  if (!source) {
    std::cerr << "talvo_asset_embedder: " << source.error() << '\n';
    return 1;
  }
  std::ofstream out(options->output, std::ios::binary | std::ios::trunc);
  out << *source;
  // Closing flushes the stream, so a failure in that last write also shows in the check below.
  out.close();
  if (!out) {
    std::cerr << "talvo_asset_embedder: cannot write " << options->output << '\n';
    return 1;
  }
  return 0;
}
