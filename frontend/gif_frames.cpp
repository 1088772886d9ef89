/*
 * Turns recorded pictures into GIF material. index_colours gives each frame a palette of at most
 * 256 entries, counting distinct colours in a fixed open-addressing table and switching to
 * reduce_colours when a 257th appears. GifTimeline takes timed retrace pictures, keeps the last
 * written picture and at most one pending change, and passes each GIF frame's start in hundredths
 * of a second to its Emit callback; finish must follow the last frame.
 */
#include "frontend/gif_frames.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace kelvo::frontend {
namespace {

constexpr std::uint32_t kRgb = 0x00FFFFFFu;
constexpr std::uint32_t kOpaque = 0xFF000000u;

// Open addressing over the few colours of a frame; reports more than 256.
class ColourSet {
 public:
  // False once a 257th colour comes.
  bool add(std::uint32_t rgb) {
    std::size_t at = hash(rgb);
    while (used_[at]) {
      if (keys_[at] == rgb) return true;
      at = (at + 1) % kSlots;
    }
    // A colour already present has returned above, so only a new 257th colour is refused; with at
    // most 256 of 1024 slots used, probing always reaches a free slot.
    if (count_ == kGifPaletteSize) return false;
    used_[at] = true;
    keys_[at] = rgb;
    ++count_;
    return true;
  }
  void set_index(std::uint32_t rgb, std::uint8_t index) { values_[find(rgb)] = index; }
  std::uint8_t index(std::uint32_t rgb) const { return values_[find(rgb)]; }
  std::vector<std::uint32_t> colours() const {
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < kSlots; ++i)
      if (used_[i]) out.push_back(keys_[i]);
    return out;
  }

 private:
  static constexpr std::size_t kSlots = 1024;
  // Multiplicative hashing: the 32-bit product wraps, and shifting out 22 bits keeps its top 10,
  // an index 0..1023 matching kSlots.
  static std::size_t hash(std::uint32_t rgb) { return (rgb * 2654435761u) >> 22; }
  std::size_t find(std::uint32_t rgb) const {
    std::size_t at = hash(rgb);
    while (keys_[at] != rgb || !used_[at]) at = (at + 1) % kSlots;
    return at;
  }
  std::array<std::uint32_t, kSlots> keys_{};
  std::array<std::uint8_t, kSlots> values_{};
  std::array<bool, kSlots> used_{};
  int count_ = 0;
};

std::int64_t distance(std::uint32_t a, std::uint32_t b) {
  const auto d = [&](int shift) {
    return std::int64_t((a >> shift) & 0xFF) - std::int64_t((b >> shift) & 0xFF);
  };
  // Squared distance over the red, green and blue bytes: 0x000000 to 0x010203 gives 1 + 4 + 9 =
  // 14.
  return d(16) * d(16) + d(8) * d(8) + d(0) * d(0);
}

// More than 256 colours: the most frequent ones, the rest to the nearest.
void reduce_colours(std::span<const std::uint32_t> pixels, IndexedFrame& out) {
  std::unordered_map<std::uint32_t, std::uint64_t> counts;
  for (std::uint32_t p : pixels) ++counts[p & kRgb];
  std::vector<std::pair<std::uint32_t, std::uint64_t>> by_count(counts.begin(), counts.end());
  std::sort(by_count.begin(), by_count.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second > b.second : a.first < b.first;
  });
  std::vector<std::uint32_t> kept;
  // Called only after a 257th distinct colour came, so by_count holds more than 256 entries.
  for (int i = 0; i < kGifPaletteSize; ++i) kept.push_back(by_count[std::size_t(i)].first);
  std::sort(kept.begin(), kept.end());
  std::unordered_map<std::uint32_t, std::uint8_t> index;
  for (const auto& [rgb, count] : by_count) {
    // The strict comparison keeps the lower index on a tie; a kept colour finds itself at distance
    // 0.
    std::size_t best = 0;
    for (std::size_t i = 1; i < kept.size(); ++i)
      if (distance(rgb, kept[i]) < distance(rgb, kept[best])) best = i;
    index[rgb] = std::uint8_t(best);
  }
  for (std::size_t i = 0; i < kept.size(); ++i) out.palette[i] = kOpaque | kept[i];
  out.colours = kGifPaletteSize;
  out.reduced = true;
  for (std::size_t i = 0; i < pixels.size(); ++i) out.indices[i] = index[pixels[i] & kRgb];
}

}  // namespace

void index_colours(std::span<const std::uint32_t> pixels, IndexedFrame& out) {
  out.indices.resize(pixels.size());
  out.palette.fill(kOpaque);
  out.reduced = false;
  ColourSet set;
  for (std::uint32_t p : pixels) {
    if (!set.add(p & kRgb)) {
      reduce_colours(pixels, out);
      return;
    }
  }
  std::vector<std::uint32_t> colours = set.colours();
  // Slot order follows the hash, so the colours are sorted and only then given their indices.
  std::sort(colours.begin(), colours.end());
  for (std::size_t i = 0; i < colours.size(); ++i) {
    out.palette[i] = kOpaque | colours[i];
    set.set_index(colours[i], std::uint8_t(i));
  }
  out.colours = int(colours.size());
  // Neighbouring pixels mostly share a colour: look up only on a change.
  std::uint32_t last = ~0u;
  // last starts at ~0u, which no colour masked to 24 bits equals, so the first pixel is always
  // looked up.
  std::uint8_t last_index = 0;
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    const std::uint32_t rgb = pixels[i] & kRgb;
    if (rgb != last) {
      last = rgb;
      last_index = set.index(rgb);
    }
    out.indices[i] = last_index;
  }
}

namespace {

std::int64_t to_centiseconds(std::int64_t us) {
  // Rounds half away from zero: 15000 us gives 2, 14999 us gives 1.
  return us >= 0 ? (us + 5000) / 10000 : -((-us + 5000) / 10000);
}

bool same(std::span<const std::uint32_t> a, const std::vector<std::uint32_t>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

}  // namespace

void GifTimeline::emit_at(std::int64_t start_cs, std::span<const std::uint32_t> pixels) {
  // A still picture longer than the delay field holds is written again.
  while (started_ && start_cs - shown_cs_ > kGifMaxDelayCs) {
    // With shown at 0 and a start at 70000, the still is written again at 65535, then the new
    // picture at 70000.
    shown_cs_ += kGifMaxDelayCs;
    emit_(shown_cs_, shown_);
    ++emitted_;
  }
  emit_(start_cs, pixels);
  ++emitted_;
  started_ = true;
  shown_cs_ = start_cs;
  shown_.assign(pixels.begin(), pixels.end());
}

void GifTimeline::frame(std::int64_t time_us, std::span<const std::uint32_t> pixels) {
  const std::int64_t now_cs = to_centiseconds(time_us);
  if (!started_) {
    emit_at(now_cs, pixels);
    return;
  }
  // A change whose frame began before this retrace shows until now.
  if (waiting_ && waiting_cs_ < now_cs) {
    emit_at(waiting_cs_, waiting_pixels_);
    waiting_ = false;
  }
  if (same(pixels, shown_)) {
    waiting_ = false;  // back to the picture shown: the change in between was too short
    return;
  }
  waiting_ = true;
  // Example: shown at 10 cs, a change at 11 cs waits for 12; a newer picture at 12 cs replaces it,
  // still at 12, and the retrace at 13 writes that newer picture at 12.
  waiting_cs_ = std::max(now_cs, shown_cs_ + kGifMinDelayCs);
  waiting_pixels_.assign(pixels.begin(), pixels.end());
}

std::int64_t GifTimeline::finish(std::int64_t end_us) {
  if (!started_) return 0;
  const std::int64_t end_cs = to_centiseconds(end_us);
  if (waiting_ && waiting_cs_ + kGifMinDelayCs <= end_cs) emit_at(waiting_cs_, waiting_pixels_);
  waiting_ = false;
  while (end_cs - shown_cs_ > kGifMaxDelayCs) {
    // Copied because emit_at reassigns shown_ from the span it gets, which must not point into
    // shown_ itself.
    const std::vector<std::uint32_t> still = shown_;
    emit_at(shown_cs_ + kGifMaxDelayCs, still);
  }
  return std::max(kGifMinDelayCs, end_cs - shown_cs_);
}

}  // namespace kelvo::frontend
