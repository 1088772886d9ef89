/*
 * Checks, places and relocates a module image in emulated memory. module_image_problem vets a byte
 * image's header before it is loaded. place_module copies the image to a segment, or writes a 0
 * kind byte there when the image is empty or too large. relocate_module then adds the load segment
 * to each stored segment word, turning module-relative pointers into far pointers. Every pointer
 * is read and every write is bounds-checked through ModuleSpan, which is clipped to the module's
 * extent.
 */
#include "music/module_image.h"

#include <algorithm>
#include <string_view>

#include "data/module_image.h"
#include "formats/module_image_format.h"

namespace kelvo {

namespace mf = module_format;
namespace mh = module_format::header;

std::span<const std::uint8_t> builtin_module_bytes() { return data::builtin_module_image(); }

const char* module_image_problem(std::span<const std::uint8_t> image) {
  const auto u8 = [&](std::size_t at) { return image[at]; };
  // Little-endian word; a stored pointer is an offset word followed by a segment word, so its
  // target is segment × 16 + offset (offset 0x0010, segment 0x0002 → 0x0030).
  const auto u16 = [&](std::size_t at) { return std::uint32_t(image[at] | (image[at + 1] << 8)); };
  // Where a stored pointer leads from the module start.
  const auto target = [&](std::size_t at) { return (u16(at + 2) << 4) + u16(at); };
  // Testing `at` first keeps `image.size() - at` from wrapping, and the 64-bit product keeps count
  // × record from overflowing.
  const auto table_fits = [&](std::uint32_t at, std::uint32_t count, std::uint32_t record) {
    return at <= image.size() && std::uint64_t(count) * record <= image.size() - at;
  };
  // ProTracker's signature at 1080: "M.K.", "M!K!", "FLT4", "6CHN"...
  if (image.size() >= 1084) {
    // Read only when bytes 1080..1083 exist.
    const std::string_view sig(reinterpret_cast<const char*>(image.data()) + 1080, 4);
    if (sig == "M.K." || sig == "M!K!" || sig == "FLT4" || sig == "FLT8" ||
        (sig.substr(1) == "CHN" && sig[0] >= '1' && sig[0] <= '9'))
      return "a ProTracker module, not a module image (kelvo-make module converts it)";
  }
  // Must come first: the lambdas above do no bounds checks, and every read below lies inside the
  // header.
  if (image.size() < mh::kBytes) return "shorter than a module header";
  if (u8(mh::kKind) == 0) return "module kind 0: no module";
  if (u8(mh::kChannelCount) == 0 || u8(mh::kChannelCount) > 16) return "not a module image (channel count)";
  if (u8(mh::kPositionCount) == 0) return "not a module image (no positions)";
  if (!table_fits(target(mh::kPositions), u8(mh::kPositionCount), mf::position::kBytes))
    return "not a module image (position table outside the file)";
  if (!table_fits(target(mh::kInstruments), u8(mh::kInstrumentCount), mf::instrument::kBytes))
    return "not a module image (instrument table outside the file)";
  return nullptr;
}

std::uint32_t place_module(platform::Machine& m, std::uint16_t segment, std::span<const std::uint8_t> image,
                           std::uint32_t max_bytes) {
  const platform::FarPtr at{0, segment};
  // The kind byte at segment:0000 becomes 0 and 0 bytes are reported, so module_image_problem's
  // "kind 0" rule and the player both see no module.
  if (image.size() > max_bytes || image.empty()) {
    m.write8(at, 0);
    return 0;
  }
  m.write_block(at, image);
  return std::uint32_t(image.size());
}

namespace {

// The module as the relocation sees it: stored pointers are module-relative.
class ModuleSpan {
 public:
  // The extent is clipped to the memory above base_; relocate_module's first check keeps base_
  // below Memory::kSize, so this subtraction cannot wrap.
  ModuleSpan(platform::Machine& m, std::uint16_t segment, std::uint32_t extent)
      : m_(m), base_(std::uint32_t(segment) << 4), extent_(std::min(extent, platform::Memory::kSize - base_)) {}

  // Written as a subtraction so offset + n never overflows: offset 10, n 4 fits an extent of 14
  // but not 13.
  bool inside(std::uint32_t offset, std::uint32_t n) const { return offset <= extent_ && n <= extent_ - offset; }
  std::uint8_t u8(std::uint32_t o) const { return m_.memory().ram(base_ + o, 1)[0]; }
  std::uint16_t u16(std::uint32_t o) const { return std::uint16_t(u8(o) | (u8(o + 1) << 8)); }
  void put16(std::uint32_t o, std::uint16_t v) {
    auto r = m_.memory().ram(base_ + o, 2);
    r[0] = std::uint8_t(v);
    r[1] = std::uint8_t(v >> 8);
  }
  // Where a stored pointer at `at` leads, from the module start.
  bool target(std::uint32_t at, std::uint32_t* offset) const {
    if (!inside(at, 4)) return false;
    *offset = (std::uint32_t(u16(at + 2)) << 4) + u16(at);
    return true;
  }
  // With skip_null, a segment word of 0 stays 0, so null track pointers stay null after
  // relocation.
  void add_segment(std::uint32_t at, std::uint16_t segment, bool skip_null) {
    if (!inside(at, 4)) return;
    // A segment word of 0 marks no track, whatever the offset word says.
    if (skip_null && u16(at + 2) == 0) return;
    put16(at + 2, std::uint16_t(u16(at + 2) + segment));
  }

 private:
  platform::Machine& m_;
  std::uint32_t base_, extent_;
};

}  // namespace

void relocate_module(platform::Machine& m, std::uint16_t segment, std::uint32_t extent_bytes) {
  // A segment whose base is at or past the end of memory gets nothing relocated.
  if ((std::uint32_t(segment) << 4) >= platform::Memory::kSize) return;
  ModuleSpan mod(m, segment, extent_bytes);
  if (!mod.inside(0, mh::kBytes)) return;
  std::uint32_t instruments = 0, positions = 0, track_table = 0;
  const bool have_instruments = mod.target(mh::kInstruments, &instruments);
  const bool have_positions = mod.target(mh::kPositions, &positions);
  const bool have_track_table = mod.target(mh::kTrackTable, &track_table);
  const std::uint32_t instrument_count = mod.u8(mh::kInstrumentCount);
  const std::uint32_t position_count = mod.u8(mh::kPositionCount);
  const std::uint32_t track_table_count = mod.u16(mh::kTrackTableCount);

  // The header pointers are relocated even when null.
  for (std::uint32_t at : {mh::kInstruments, mh::kPositions, mh::kTrackTable}) mod.add_segment(at, segment, false);
  if (have_instruments)
    for (std::uint32_t i = 0; i < instrument_count; ++i)
      mod.add_segment(instruments + i * mf::instrument::kBytes + mf::instrument::kSample, segment, false);
  if (have_positions)
    for (std::uint32_t p = 0; p < position_count; ++p)
      for (std::uint32_t c = 0; c < mf::position::kChannels; ++c)
        mod.add_segment(positions + p * mf::position::kBytes + mf::position::kTracks + mf::kPointerBytes * c, segment, true);
  if (have_track_table)
    for (std::uint32_t t = 0; t < track_table_count; ++t) mod.add_segment(track_table + 4 * t, segment, true);
}

}  // namespace kelvo
