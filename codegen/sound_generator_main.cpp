// Writes the page's eight sounds into the folder named on the command line.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "sound_table.h"
#include "tone_synth.h"
#include "wav_file.h"

namespace {

// close flushes the stream, so the stream state afterwards covers open, write and flush failures.
bool write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

// Exits with 2 on a usage error. Each sound is written as <name>.wav, replacing any old file, and
// the run stops with 1 at the first write that fails.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: talvo_sound_generator <output folder>\n";
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::error_code error;
  // An existing folder is not an error.
  std::filesystem::create_directories(folder, error);
  if (error) {
    std::cerr << "cannot create " << folder << ": " << error.message() << '\n';
    return 1;
  }
  for (const talvo::codegen::SoundSpec& sound : talvo::codegen::sound_table()) {
    const auto path = folder / (std::string(sound.name) + ".wav");
    if (!write_file(path, talvo::codegen::wav_file(talvo::codegen::render_sound(sound)))) {
      std::cerr << "cannot write " << path << '\n';
      return 1;
    }
  }
  return 0;
}
