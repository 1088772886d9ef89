// The large-digit clock in the bottom bar, from the CMOS real-time clock.
#include <array>

#include "display/clock_digits.h"
#include "display/display.h"

namespace kelvo {
namespace {

constexpr std::uint8_t kCmosSeconds = 0x00;
constexpr std::uint8_t kCmosMinutes = 0x02;
constexpr std::uint8_t kCmosHours = 0x04;

// BCD limits: a value above them ends the draw. 60h lets a leap second through;
// 12-hour afternoon hours (bit 7 set) are above 24h and are never drawn.
constexpr std::uint8_t kSecondsLimit = 0x60;
constexpr std::uint8_t kMinutesLimit = 0x60;
constexpr std::uint8_t kHoursLimit = 0x24;

constexpr int kTopRow = 27;
constexpr int kHoursColumn = 65;
constexpr int kMinutesColumn = 70;
constexpr int kSecondsColumn = 75;

}  // namespace

std::uint8_t Display::read_cmos(std::uint8_t reg) {
  m_.out8(0x70, std::uint8_t(reg & 0x7F));  // bit 7 clear
  return m_.in8(0x71);
}

void Display::draw_clock(std::uint16_t forced) {
  const std::uint8_t seconds = read_cmos(kCmosSeconds);
  if (forced != 1 && (seconds == last_seconds_ || seconds > kSecondsLimit)) return;
  last_seconds_ = seconds;
  draw_clock_field(seconds, kSecondsColumn);

  const std::uint8_t minutes = read_cmos(kCmosMinutes);
  if (minutes > kMinutesLimit) return;
  draw_clock_field(minutes, kMinutesColumn);

  const std::uint8_t hours = read_cmos(kCmosHours);
  if (hours > kHoursLimit) return;
  draw_clock_field(hours, kHoursColumn);
}

void Display::draw_clock_field(std::uint8_t bcd, int column) {
  draw_clock_digit(std::uint8_t(bcd >> 4), column);
  draw_clock_digit(std::uint8_t(bcd & 0x0F), column + 2);
}

void Display::draw_clock_digit(std::uint8_t digit, int column) {
  // A nibble of 10 to 15 (a clock in binary mode, or a read during an
  // update) has no digit: its two cells are drawn blank.
  static constexpr std::array<std::uint8_t, 4> kBlank = {0x20, 0x20, 0x20, 0x20};
  const auto& codes = digit < kClockDigits.size() ? kClockDigits[digit] : kBlank;
  auto cell = [](int row, int col) { return platform::FarPtr{std::uint16_t((row * kScreenColumns + col) * 2), kTextScreenSegment}; };
  // Character bytes only: the attributes stay as the frame set them.
  m_.write8(cell(kTopRow, column), codes[0]);
  m_.write8(cell(kTopRow, column + 1), codes[1]);
  m_.write8(cell(kTopRow + 1, column), codes[2]);
  m_.write8(cell(kTopRow + 1, column + 1), codes[3]);
}

}  // namespace kelvo
