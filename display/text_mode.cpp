// The 80x30 colour text mode and the text screen.
#include <array>

#include "data/frame_screen.h"
#include "program/attributes.h"
#include "display/display.h"
#include "display/vga_ports.h"

namespace kelvo {
namespace {

using vga_port::read_indexed;
using vga_port::write_indexed;

// CRT controller registers 00h-18h for 640 x 480 at 25.175 MHz: 800 dots by
// 525 lines, 59.94 Hz, 16-line character rows, no visible cursor.
constexpr std::array<std::uint8_t, 25> kCrtcTable = {
    0x5F,  // 00 horizontal total: 100 character clocks
    0x4F,  // 01 horizontal display end: 80 characters
    0x50,  // 02 start horizontal blanking: character 80
    0x82,  // 03 end horizontal blanking: 02h, skew 0, bit 7 set
    0x55,  // 04 start horizontal retrace: character 85
    0x81,  // 05 end horizontal retrace: 01h; bit 7 = blanking end bit 5
    0x0B,  // 06 vertical total: 20Bh with overflow, 525 lines
    0x3E,  // 07 overflow
    0x00,  // 08 preset row scan
    0x4F,  // 09 maximum scan line: 16 lines, line compare bit 9
    0x1D,  // 0A cursor start: line 29, below the 16-line cell
    0x1E,  // 0B cursor end: line 30
    0x00,  // 0C start address high
    0x00,  // 0D start address low
    0x00,  // 0E cursor location high
    0x00,  // 0F cursor location low
    0xEA,  // 10 vertical retrace start: line 490
    0xAC,  // 11 vertical retrace end: line 492, protect 00h-07h again
    0xDF,  // 12 vertical display end: 480 lines
    0x28,  // 13 offset: 80 cells per row
    0x1F,  // 14 underline location: line 31, outside the cell
    0xE7,  // 15 start vertical blanking: line 487
    0x04,  // 16 end vertical blanking: line 516
    0xA3,  // 17 mode control: the usual text-mode value
    0xFF,  // 18 line compare: 3FFh with overflow, no split screen
};

}  // namespace

void Display::set_text_mode_80x30() {
  platform::Machine& m = m_;
  // The reprogramming starts at the beginning of a vertical retrace.
  clock_.frame_wait(1);

  platform::Regs r;
  r.ax = 0x1003;  // attribute bit 7: bright background, no blink
  r.bx = 0x0000;
  m.int86(0x10, r);

  r = {};
  r.ax = 0x0200;  // cursor of page 0 to row 32, below the 30 visible rows
  r.bx = 0x0000;
  r.dx = 0x2000;
  m.int86(0x10, r);

  // Character map A = block 1 (attribute bit 3 set), map B = block 0.
  write_indexed(m, vga_port::kSequencer, 0x03, 0x04);

  m.cli();
  write_indexed(m, vga_port::kSequencer, 0x00, 0x01);  // synchronous reset
  const std::uint8_t clocking = read_indexed(m, vga_port::kSequencer, 0x01);
  m.out8(vga_port::kSequencer + 1, std::uint8_t(clocking | 0x01));  // 8-dot characters
  // 25.175 MHz dot clock, both syncs negative for 480 lines; the port-select
  // and page bits stay (mode 3's 67h becomes E3h).
  m.out8(vga_port::kMiscWrite, std::uint8_t((m.in8(vga_port::kMiscRead) & 0x33) | 0xC0));
  write_indexed(m, vga_port::kSequencer, 0x00, 0x03);  // restart
  m.sti();

  const std::uint8_t retrace_end = read_indexed(m, vga_port::kCrtc, 0x11);
  m.out8(vga_port::kCrtc + 1, std::uint8_t(retrace_end & 0x7F));  // lift the protection of 00h-07h
  // In index order, so 11h's protect bit lands after 00h-07h are written.
  for (std::uint8_t index = 0; index < kCrtcTable.size(); ++index) write_indexed(m, vga_port::kCrtc, index, kCrtcTable[index]);

  (void)m.in8(vga_port::kInputStatus1);  // attribute flip-flop to index state
  m.out8(vga_port::kAttribute, 0x13);    // horizontal pixel panning 0, as 8-dot characters need
  m.out8(vga_port::kAttribute, 0x00);
  m.out8(vga_port::kAttribute, 0x20);    // palette address source on: display enabled
}

void Display::copy_frame_screen() {
  const auto frame = data::frame_screen();
  std::array<std::uint8_t, kTextScreenBytes> cells;
  for (std::size_t i = 0; i < cells.size(); i += 2) {
    cells[i] = frame[i];
    cells[i + 1] = stored_to_screen(frame[i + 1]);
  }
  m_.write_block(platform::FarPtr{0, kTextScreenSegment}, cells);
}

void Display::clear_screen() { m_.fill(platform::FarPtr{0, kTextScreenSegment}, kTextScreenBytes, 0x00); }

}  // namespace kelvo
