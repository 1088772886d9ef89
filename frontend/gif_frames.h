// What a GIF recording is made of, apart from FFmpeg: each frame's own
// palette, and which frames the GIF shows from when.
//
// Palette: a VGA frame has at most 256 colours (the DAC's), so a frame is
// written with exactly the colours it has, in ascending order of their RGB
// value (the same set of colours always gives the same palette), unused
// entries opaque black. A frame with more than 256 distinct colours cannot
// come from the DAC; should one come anyway, its 256 most frequent colours
// (on a tie, the lower RGB value) make the palette and every other colour
// takes the nearest of them (squared RGB distance; on a tie, the lower
// index).
//
// Timing: GIF counts delays in hundredths of a second, and browsers show a
// delay under 2/100 s as 1/10 s. So every frame of the GIF is shown for at
// least 2/100 s: a change of picture starts a new GIF frame at the
// retrace's time rounded to 1/100 s, or 2/100 s after the previous GIF
// frame started if that is later, with the picture of that moment. A
// picture that comes and goes before its frame could start is dropped (of
// a change at every retrace, 50 pictures a second are kept); every picture
// that stays longer than 2/100 s is shown. Retraces that bring no change
// extend the frame shown. Times are rounded from the start, never
// accumulated, so the GIF's length is the recording's to within 1/100 s.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>

namespace kelvo::frontend {

inline constexpr int kGifPaletteSize = 256;
inline constexpr std::int64_t kGifMinDelayCs = 2;
inline constexpr std::int64_t kGifMaxDelayCs = 65535;  // the delay field's 16 bits

struct IndexedFrame {
  std::vector<std::uint8_t> indices;                   // one per pixel
  std::array<std::uint32_t, kGifPaletteSize> palette;  // 0xFFRRGGBB
  int colours = 0;                                     // entries in use
  bool reduced = false;  // more than 256 colours came in: some were mapped to near ones
};

// 0xAARRGGBB pixels (alpha ignored) as palette indices.
void index_colours(std::span<const std::uint32_t> pixels, IndexedFrame& out);

class GifTimeline {
 public:
  // Called for each GIF frame: its start in 1/100 s and its pixels.
  using Emit = std::function<void(std::int64_t start_cs, std::span<const std::uint32_t> pixels)>;
  explicit GifTimeline(Emit emit) : emit_(std::move(emit)) {}

  // A retrace's picture, time_us after the recording's start (increasing).
  void frame(std::int64_t time_us, std::span<const std::uint32_t> pixels);
  // The recording ends at end_us: a change still waiting is written if it
  // gets its 2/100 s. Returns the delay of the last GIF frame in 1/100 s
  // (at least 2), or 0 when there was no frame.
  std::int64_t finish(std::int64_t end_us);

  std::uint64_t emitted() const { return emitted_; }

 private:
  void emit_at(std::int64_t start_cs, std::span<const std::uint32_t> pixels);

  Emit emit_;
  bool started_ = false;
  std::int64_t shown_cs_ = 0;  // start of the last GIF frame written
  std::vector<std::uint32_t> shown_;
  bool waiting_ = false;  // a change not written yet
  std::int64_t waiting_cs_ = 0;
  std::vector<std::uint32_t> waiting_pixels_;
  std::uint64_t emitted_ = 0;
};

}  // namespace kelvo::frontend
