// The video BIOS: int 10h as the reader and DOS use it, and the ROM font.
//
//   00h set mode (AL: 03h, 12h, 13h; bit 7 keeps display memory)
//   01h cursor shape          02h/03h set/get cursor position
//   06h/07h scroll window up/down (text modes)
//   08h read character and attribute   09h/0Ah write character (and attribute)
//   0Eh teletype output       0Fh get mode
//   10h palette: 00h/01h/02h set palette register/overscan/all 17,
//       03h blink or bright backgrounds, 07h/08h/09h read them back,
//       10h/12h set one/a block of DAC entries, 15h/17h read them
//   11h/30h font information (BH=06h: the ROM 8x16 font)
//   12h/10h configuration, 12h/31h default palette loading on or off
//   1Ah/00h display combination: VGA with colour monitor
#pragma once

#include <cstdint>
#include <optional>

#include "platform/machine.h"

namespace kelvo::platform {

class Vga;
struct ModeTable;

class VideoBios {
 public:
  // Where the ROM 8x16 font lies: F000h:A000h, below the native entry points
  // from F000h:F000h upwards.
  static constexpr FarPtr kRomFontAddress{0xA000, layout::kBiosSegment};

  VideoBios(Machine& machine, Vga& vga);

  // What the power-on self test does: the font into the ROM, the int 10h
  // vector, mode 3 with its default palette.
  void power_on();
  FarPtr rom_font() const { return kRomFontAddress; }

  void handle(Regs& r);
  void set_mode(std::uint8_t al);

 private:
  void program_registers(const ModeTable& t);
  void load_rom_font_block0();
  void set_cursor(int page, int column, int row);
  void write_cell(int column, int row, std::uint8_t ch, std::optional<std::uint8_t> attribute);
  void scroll(int lines, bool up, int top, int left, int bottom, int right, std::uint8_t attribute);
  void teletype(std::uint8_t ch);
  void palette_service(Regs& r);

  bool text_mode() const;
  std::uint8_t bda8(std::uint32_t a) const;
  std::uint16_t bda16(std::uint32_t a) const;
  void set_bda8(std::uint32_t a, std::uint8_t v);
  void set_bda16(std::uint32_t a, std::uint16_t v);
  int columns() const { return bda16(bda::kVideoColumns); }
  int rows() const { return bda8(bda::kVideoRows) + 1; }

  Machine& m_;
  Vga& vga_;
};

}  // namespace kelvo::platform
