// The full-screen picture viewer: PCX records from the archive, unscrambled
// and run-length decoded straight into display memory through a 4096-byte
// window in the ReadBuffer.
#include <algorithm>
#include <array>
#include <span>

#include "program/dos_file.h"
#include "display/display.h"
#include "formats/pcx_format.h"
#include "program/memory_map.h"

namespace kelvo {
namespace {

using platform::FarPtr;

constexpr FarPtr kReadBuffer{0, memory_map::kReadBufferSegment};
constexpr std::uint32_t kReadBufferLinear = std::uint32_t(memory_map::kReadBufferSegment) << 4;
constexpr std::uint16_t kWindowBytes = 4096;
constexpr std::uint16_t kWindowHalf = 2048;
// SavedTextScreen: behind the window, which never reaches it.
constexpr FarPtr kSavedTextScreen{kWindowBytes, memory_map::kReadBufferSegment};
constexpr std::uint16_t kVideoSegment = 0xA000;

namespace pcx = pcx_format;
constexpr std::uint16_t kHeaderBytes = pcx::header::kBytes;
constexpr std::uint16_t kXmax256 = 0x013F;   // 320 x 200, 256 colours
constexpr std::uint16_t kXmax16 = 0x027F;    // 640 x 480, 16 colours
constexpr std::uint16_t kPlanes256 = 0x0100;  // reserved byte 0, one plane
constexpr std::uint16_t kPlanes16 = 0x0400;   // reserved byte 0, four planes
constexpr std::uint8_t kRunFlag = 0xC0;       // above it: a run header; C0h itself is a literal

// int 10h AH=00h with bit 7 set: the BIOS leaves display memory alone.
constexpr std::uint16_t kMode12Keep = 0x0092;
constexpr std::uint16_t kMode13Keep = 0x0093;
constexpr std::uint16_t kMode3Keep = 0x0083;

constexpr std::uint16_t kFramesBeforePicture = 20;
constexpr std::uint16_t kFramesBeforeText = 10;

void set_video_mode(platform::Machine& m, std::uint16_t ax) {
  platform::Regs r;
  r.ax = ax;
  m.int86(0x10, r);
}

// XOR `words` little-endian words from `bytes` on with the key: the low byte
// at even distances from the record's start, the high byte at odd ones.
void unscramble(std::span<std::uint8_t> bytes, std::uint16_t key) {
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] ^= std::uint8_t(i % 2 ? key >> 8 : key);
}

}  // namespace

void Display::show_picture() {
  // 0 when no page is shown or the page has no picture.
  const std::uint32_t offset = pictures_.current_picture_offset();
  if (offset != 0) view_picture(offset);
}

void Display::view_picture(std::uint32_t offset) {
  platform::Machine& m = m_;

  fade_palette16(kBlackPalette);
  clock_.set_background_tick(1);
  std::array<std::uint8_t, kTextScreenBytes> saved;
  m.read_block(FarPtr{0, kTextScreenSegment}, saved);
  m.write_block(kSavedTextScreen, saved);
  clear_screen();
  font_plane_open();
  m.fill(FarPtr{0, kVideoSegment}, 64000, 0x00);  // blanks font blocks 0 and 1
  font_plane_close();

  // A rejected record changes nothing on screen. The view still waits for
  // its key over the blank text page, faded towards black rather than
  // towards whatever the ReadBuffer holds, and the rebuild that follows
  // brings the text back whole.
  const bool loaded = load_picture(offset);
  clock_.set_background_tick(0);
  clock_.frame_wait(kFramesBeforePicture);

  std::array<std::uint8_t, kPalette256Bytes> target{};
  if (loaded) m.read_block(kReadBuffer, target);
  fade_palette256(target);
  // Any key ends the view, Esc included; it does nothing else.
  do {
    clock_.frame_wait(1);
  } while (keys_.take_key() == 0);

  target.fill(0);
  m.write_block(kReadBuffer, target);
  fade_palette256(target);

  clock_.set_background_tick(1);
  m.fill(FarPtr{0, kVideoSegment}, 0x10000, 0x00);
  set_video_mode(m, kMode3Keep);
  blank_dac();
  load_font(rom_font_, 0, 0xFFFF);
  load_font(custom_font_, 1, 0x0000);
  blank_dac();
  set_text_mode_80x30();
  m.read_block(kSavedTextScreen, saved);
  m.write_block(FarPtr{0, kTextScreenSegment}, saved);
  draw_clock(1);  // the present time, not the saved one
  clock_.set_background_tick(0);
  clock_.frame_wait(kFramesBeforeText);
  fade_palette16(kTextPalette);
}

bool Display::load_picture(std::uint32_t offset) {
  platform::Machine& m = m_;
  const OpenArchive archive = pictures_.open_archive_value();
  const std::uint16_t file = archive.archive_file;
  const std::uint16_t key = archive.archive_key;

  (void)dos_file::seek(m, file, dos_file::SeekFrom::Start, archive.archive_base + offset);
  const auto got = dos_file::read(m, file, kReadBuffer, kHeaderBytes);
  // A header cut short (an offset at or past the archive's end) is rejected
  // like a failed read: its tail would be stale bytes of the buffer.
  if (!got || *got < kHeaderBytes) return false;
  auto header = m.memory().ram(kReadBufferLinear, kHeaderBytes);
  unscramble(header, key);
  auto word = [&](std::size_t at) { return std::uint16_t(header[at] | header[at + 1] << 8); };

  if (header[pcx::header::kManufacturer] != pcx::kManufacturerZsoft) return false;
  // The reserved byte and the plane count read as one word: the reserved byte must be 0.
  const std::uint16_t xmax = word(pcx::header::kXmax), planes = word(pcx::header::kReserved);
  const bool sixteen = xmax == kXmax16;
  if (!(sixteen && planes == kPlanes16) && !(xmax == kXmax256 && planes == kPlanes256)) return false;

  if (sixteen) {
    for (std::size_t i = 0; i < kPalette16Bytes; ++i) picture_palette16_[i] = std::uint8_t(header[pcx::header::kPalette16 + i] >> 2);
    set_video_mode(m, kMode12Keep);
  } else {
    set_video_mode(m, kMode13Keep);
  }
  blank_dac();
  refill_picture_window();
  refill_picture_window();
  window_ = {};

  if (sixteen) {
    // Each scan line is four plane lines of 80 bytes at the same offset.
    for (std::uint16_t y = 0; y < 480; ++y) {
      for (int plane = 0; plane < 4; ++plane) {
        set_map_mask(std::uint8_t(1 << plane));
        decode_picture_span(std::uint16_t(y * 80), 80);
      }
    }
    m.write_block(kReadBuffer, picture_palette16_);
  } else {
    decode_picture_span(0, 64000);
    auto window = m.memory().ram(kReadBufferLinear, kWindowBytes);
    // Behind the image: a marker byte, skipped untested, then 768 palette
    // bytes. The read position is at most 2049 here, so all of it lies in
    // the window; the copy runs forwards onto lower addresses.
    const std::size_t from = std::size_t(window_.read_position) + 1;
    for (std::size_t i = 0; i < kPalette256Bytes && from + i < window.size(); ++i)
      window[i] = std::uint8_t(window[from + i] >> 2);
  }
  return true;
}

void Display::refill_picture_window() {
  platform::Machine& m = m_;
  auto window = m.memory().ram(kReadBufferLinear, kWindowBytes);
  std::copy(window.begin() + kWindowHalf, window.end(), window.begin());
  const OpenArchive archive = pictures_.open_archive_value();
  const auto got = dos_file::read(m, archive.archive_file, kReadBuffer.plus(kWindowHalf), kWindowHalf);
  const std::uint16_t delivered = got ? std::min<std::uint16_t>(*got, kWindowHalf) : 0;
  // Chunks start at even distances from the record (128 + 2048 k), so the
  // key's bytes line up; an odd count unscrambles the half word after it too.
  auto fresh = window.subspan(kWindowHalf, std::size_t((delivered + 1) / 2) * 2);
  unscramble(fresh, archive.archive_key);
  // Past the end of the record: zeros, which decode as black pixels, rather
  // than what the window held before.
  std::fill(window.begin() + kWindowHalf + delivered, window.end(), std::uint8_t{0});
  window_.read_position = std::uint16_t(window_.read_position - kWindowHalf);
}

void Display::decode_picture_span(std::uint16_t destination, std::uint16_t count) {
  platform::Machine& m = m_;
  const std::uint32_t end = std::uint32_t(destination) + count;
  std::uint32_t at = destination;
  auto put = [&](std::uint8_t v) { m.write8(FarPtr{std::uint16_t(at++), kVideoSegment}, v); };
  // The window test before every header keeps a header and its value byte
  // (2 bytes) inside the 4096-byte window; the mask is a second guard.
  const auto window = m.memory().ram(kReadBufferLinear, kWindowBytes);
  auto next_byte = [&]() -> std::uint8_t {
    const std::uint8_t b = window[window_.read_position & (kWindowBytes - 1)];
    ++window_.read_position;
    return b;
  };
  for (;;) {
    if (window_.run_left == 0) {
      const std::uint8_t b = next_byte();
      if (b > kRunFlag) {
        window_.run_left = b & 0x3F;
        window_.run_value = next_byte();
      } else {
        put(b);
      }
    }
    while (window_.run_left > 0) {
      if (at == end) return;  // the rest of the run waits for the next span
      put(window_.run_value);
      --window_.run_left;
    }
    if (at == end) return;
    if (window_.read_position >= kWindowHalf) refill_picture_window();
  }
}

}  // namespace kelvo
