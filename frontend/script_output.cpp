/*
 * Writes a key script's text dumps and screenshots to host files through write_whole_file,
 * encoding screenshots as PNG. Any HostFileError, including a PNG encoder failure rewrapped as
 * one, becomes a RunAborted with kStatusRunAborted, so a dump that cannot be kept ends the run.
 */
#include "frontend/script_output.h"

#include <vector>

#include "frontend/host_files.h"
#include "frontend/options.h"
#include "frontend/png.h"
#include "platform/types.h"

namespace kelvo::frontend {
namespace {

// Every abort message gets the program's "kelvo: " prefix here, so callers pass only the reason.
[[noreturn]] void stop(const std::string& why) { throw platform::RunAborted{"kelvo: " + why, kStatusRunAborted}; }

}  // namespace

void FileOutput::save_text(const std::string& path, std::span<const std::uint8_t> bytes) {
  try {
    write_whole_file(path, "text dump", std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  } catch (const HostFileError& e) {
    stop(e.what());
  }
}

void FileOutput::save_shot(const std::string& path, const platform::Frame& frame) {
  try {
    write_whole_file(path, "screenshot", [&](const std::string& temporary) {
      try {
        platform::write_png(temporary, frame);
      } catch (const std::runtime_error& e) {
        // The message names the requested path rather than the temporary one, and becomes a
        // HostFileError so that the outer catch handles it.
        throw HostFileError("cannot write screenshot '" + path + "': " + e.what());
      }
    });
  } catch (const HostFileError& e) {
    stop(e.what());
  }
}

}  // namespace kelvo::frontend
