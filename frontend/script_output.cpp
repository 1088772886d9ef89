#include "frontend/script_output.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "frontend/options.h"
#include "frontend/png.h"
#include "platform/types.h"

namespace kelvo::frontend {
namespace {

[[noreturn]] void cannot_write(const std::string& path, const std::string& why) {
  throw platform::RunAborted{"kelvo: cannot write '" + path + "': " + why, kStatusRunAborted};
}

}  // namespace

void FileOutput::save_text(const std::string& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) cannot_write(path, std::strerror(errno));
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) cannot_write(path, std::strerror(errno));
}

void FileOutput::save_shot(const std::string& path, const platform::Frame& frame) {
  try {
    platform::write_png(path, frame);
  } catch (const std::runtime_error& e) {
    cannot_write(path, e.what());
  }
}

}  // namespace kelvo::frontend
