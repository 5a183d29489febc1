// Plays a program that encrypts files: works in the folder it is given,
// writes one dense file and holds it open to write while it waits for the
// test's go-ahead, then reads and writes in bulk, writes four more dense
// files, says it is done and waits to be stopped.

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

namespace {

std::string dense_bytes(std::mt19937& random) {
  std::string bytes(64 * 1024, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random() & 0xff);
  return bytes;
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

void wait_for(const std::filesystem::path& path) {
  while (!std::filesystem::exists(path)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::filesystem::path folder = argv[1];
  std::filesystem::current_path(folder);
  std::mt19937 random(12345);
  write_file(folder / "file0.docx", dense_bytes(random));
  const std::fstream held(folder / "file0.docx", std::ios::in | std::ios::out | std::ios::binary);
  write_file(folder / "held", "held");
  wait_for(folder / "go");
  std::ifstream source("/dev/urandom", std::ios::binary);
  std::string buffer(1 << 20, '\0');
  source.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
  write_file(folder / "bulk.bin", buffer + buffer);
  for (int i = 1; i < 5; ++i) {
    write_file(folder / ("file" + std::to_string(i) + ".docx"), dense_bytes(random));
  }
  write_file(folder / "done", "done");
  for (;;) ::pause();
}
