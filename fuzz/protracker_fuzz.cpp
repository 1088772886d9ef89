// libFuzzer target: any bytes through the ProTracker converter, the module
// image writer and the image reader. Every outcome but a FormatError or
// SongError must be a module image that reads back whole.
#include <cstddef>
#include <cstdint>
#include <span>

#include "tools/modimage/module_image_reader.h"
#include "tools/modimage/module_image_writer.h"
#include "tools/modimage/protracker.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kelvo::modimage;
  const std::span<const std::uint8_t> bytes(data, size);
  try {
    const auto image = write_module_image(convert_protracker(bytes).song);
    const auto view = read_module_image(image);
    for (const auto& p : view.positions)
      for (auto at : p.track_at)
        if (at >= 0) read_track(image, static_cast<std::size_t>(at));
    time_song(image);
  } catch (const FormatError&) {
  } catch (const SongError&) {
  }
  // The image reader on the raw bytes too: the tools read .kmi files as given.
  try {
    time_song(bytes);
  } catch (const FormatError&) {
  }
  return 0;
}
