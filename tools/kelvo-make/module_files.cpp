/*
 * Reads and writes host files as whole byte vectors, and turns a song file into a module image for
 * the music commands. load_song reads the file and looks for a ProTracker signature at bytes 1080
 * to 1083. A match goes through convert_protracker and then write_module_image, with each
 * conversion note printed on the caller's stream. Anything else that passes a small sanity check
 * is handed back unchanged as an image. Every failure is reported on std::cerr and yields nullopt.
 */
#include "tools/kelvo-make/module_files.h"

#include <fstream>
#include <iostream>
#include <iterator>

#include "tools/modimage/module_image_writer.h"
#include "tools/modimage/protracker.h"

namespace kelvo::make {

std::optional<std::vector<std::uint8_t>> read_host_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives nullopt; an empty file gives an empty vector.
  if (!in) return std::nullopt;
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool write_host_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // The stream's state after the write tells whether every byte went out.
  return static_cast<bool>(out);
}

namespace {

bool looks_like_protracker(const std::vector<std::uint8_t>& bytes) {
  // The four signature bytes end at offset 1084, so a shorter file cannot be a ProTracker module.
  if (bytes.size() < 1084) return false;
  const std::string sig(bytes.begin() + 1080, bytes.begin() + 1084);
  // The CHN form takes a single digit from 4 to 8 followed by "CHN". For example, "6CHN" passes,
  // while "9CHN" and "12CH" do not.
  return sig == "M.K." || sig == "M!K!" || sig == "FLT4" || (sig[0] >= '4' && sig[0] <= '8' && sig.substr(1) == "CHN");
}

}  // namespace

std::optional<std::vector<std::uint8_t>> load_song(const std::string& path, std::ostream& notes) {
  auto bytes = read_host_file(path);
  if (!bytes) {
    std::cerr << "kelvo-make: cannot read " << path << "\n";
    return std::nullopt;
  }
  if (!looks_like_protracker(*bytes)) {
    // A non-module is refused only when it is under 76 bytes or starts with a zero byte; any other
    // file is passed on as an image without further checks.
    if (bytes->size() < 76 || (*bytes)[0] == 0) {
      std::cerr << "kelvo-make: " << path << " is neither a module image nor a ProTracker module\n";
      return std::nullopt;
    }
    return bytes;
  }
  try {
    const auto conversion = modimage::convert_protracker(*bytes);
    for (const auto& n : conversion.notes) notes << path << ": " << n.to_string() << "\n";
    return modimage::write_module_image(conversion.song);
  } catch (const std::exception& e) {
    std::cerr << "kelvo-make: " << path << ": " << e.what() << "\n";
    return std::nullopt;
  }
}

}  // namespace kelvo::make
