// The display subsystem: the 80x30 text mode and its fonts, palettes and
// fades, the picture viewer, the clock. Everything goes through the emulated
// VGA's ports and memory, the video BIOS and DOS; nothing here draws pixels.
// The pieces live in files of their own: text_mode.cpp, fonts.cpp,
// fades.cpp, picture_viewer.cpp, clock.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "display/fade_state.h"
#include "display/palettes.h"
#include "platform/machine.h"
#include "program/frame_clock.h"
#include "program/open_archive.h"
#include "platform/types.h"

namespace kelvo {

// The text screen: the colour text page at B800h:0000h, 80 x 30 cells of
// character byte then screen attribute.
inline constexpr std::uint16_t kTextScreenSegment = 0xB800;
inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 30;
inline constexpr std::uint32_t kTextScreenBytes = kScreenColumns * kScreenRows * 2;

class Display {
 public:
  Display(platform::Machine& m, FrameClock& clock, KeyReader& keys, const PictureSource& pictures);

  // --- 80x30 text mode and fonts ----------------------------------------------
  // From BIOS mode 3 to the 80x30 mode with 8-dot characters; the text screen
  // keeps its contents.
  void set_text_mode_80x30();
  // rom_font from the video BIOS; the CustomFont's address.
  void locate_fonts();
  // 256 glyphs from `source` into font block `block`, every 16-bit word of
  // glyph data XORed with `mask`; the unshown half of each slot is left alone.
  void load_font(platform::FarPtr source, std::uint8_t block, std::uint16_t mask);
  void font_plane_open();
  void font_plane_close();
  void set_map_mask(std::uint8_t planes);
  // The FrameScreen to the text screen, attributes from stored to screen form.
  void copy_frame_screen();
  // 2400 cells of character 00h, attribute 00h, whatever mode is active.
  void clear_screen();

  platform::FarPtr rom_font() const { return rom_font_; }
  platform::FarPtr custom_font() const { return custom_font_; }

  // --- palettes and fades -----------------------------------------------------
  // DAC 0-15 from `table` and the AttributePalette, through the BIOS, at once.
  void set_palette16(std::span<const std::uint8_t, kPalette16Bytes> table);
  void blank_dac();
  // 32 steps, a 16-frame hold and the exact target: 48 frames, or an
  // immediate load when fades are off.
  void fade_palette16(std::span<const std::uint8_t, kPalette16Bytes> target);
  void fade_palette256(std::span<const std::uint8_t, kPalette256Bytes> target);

  // --- picture viewer -------------------------------------------------------------
  // The Space key: the current page's picture, if it has one.
  void show_picture();
  // Text out, picture in, a key, picture out, text screen back as it was.
  void view_picture(std::uint32_t offset);
  // The record at archive_base + offset decoded into display memory in its
  // mode under a black DAC, the fade target in the ReadBuffer's first 768
  // bytes. False, with the video untouched, for a record it cannot show.
  bool load_picture(std::uint32_t offset);
  void refill_picture_window();
  void decode_picture_span(std::uint16_t destination, std::uint16_t count);

  // --- clock --------------------------------------------------------------------
  // Redraws the large-digit clock from the CMOS clock when its seconds have
  // changed, or always when `forced` is 1.
  void draw_clock(std::uint16_t forced);
  std::uint8_t last_seconds() const { return last_seconds_; }

 private:
  template <std::size_t N>
  void fade(FadeState<N>& state, std::span<const std::uint8_t, N> target);
  template <std::size_t N>
  void load_dac(std::span<const std::uint8_t, N> values);
  std::uint8_t read_cmos(std::uint8_t reg);
  void draw_clock_field(std::uint8_t bcd, int column);
  void draw_clock_digit(std::uint8_t digit, int column);

  platform::Machine& m_;
  FrameClock& clock_;
  KeyReader& keys_;
  const PictureSource& pictures_;

  platform::FarPtr rom_font_;
  platform::FarPtr custom_font_;
  // What font_plane_open found, for font_plane_close.
  std::uint8_t saved_gc_misc_ = 0;
  std::uint8_t saved_gc_mode_ = 0;
  std::uint8_t saved_seq_memory_mode_ = 0;

  // The picture decoder's place in the 4096-byte window at the ReadBuffer's start.
  struct PictureWindow {
    std::uint16_t read_position = 0;  // 0..4095; a refill moves it down by 2048
    std::uint16_t run_left = 0;       // 0..63, kept between spans
    std::uint8_t run_value = 0;
  };
  PictureWindow window_;
  std::array<std::uint8_t, kPalette16Bytes> picture_palette16_{};

  FadeState<kPalette16Bytes> fade16_;
  FadeState<kPalette256Bytes> fade256_;

  std::uint8_t last_seconds_ = 0;
};

}  // namespace kelvo
