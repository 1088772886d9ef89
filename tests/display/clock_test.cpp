// The large-digit clock, from raw values held in the CMOS clock's registers.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "display/clock_digits.h"
#include "tests/display/display_fixture.h"

namespace kelvo {
namespace {

// The marker written over the clock cells. A field whose top cells still hold it counts as not
// drawn.
constexpr std::uint8_t kScribble = 'x';

struct Clock : test::DisplayFixture, ::testing::Test {
  void SetUp() override {
    // The frame is copied to the screen so that the colon cells and the attributes the clock keeps
    // are already there before any draw.
    bring_up();
    display.copy_frame_screen();
  }
  void set_time(std::uint8_t h, std::uint8_t mi, std::uint8_t s) {
    // Raw values go into the standard CMOS registers: 0x04 hours, 0x02 minutes, 0x00 seconds. They
    // are BCD, not checked by the fixture.
    pc.cmos.set_raw(0x04, h);
    pc.cmos.set_raw(0x02, mi);
    pc.cmos.set_raw(0x00, s);
  }
  // Reads the character byte of a cell on the emulated text page.
  std::uint8_t ch(int row, int col) const { return pc.vga.text_page()[std::size_t((row * 80 + col) * 2)]; }
  // Overwrite a field's eight cells so that "not drawn" shows.
  void scribble_all() {
    // Columns 65 to 68, 70 to 73 and 75 to 78 are the three two-digit fields, each digit two cells
    // wide and two rows tall. Columns 69 and 74 hold the colons and are left alone.
    for (int col : {65, 66, 67, 68, 70, 71, 72, 73, 75, 76, 77, 78}) {
      for (int row : {27, 28}) m.write8(platform::FarPtr{std::uint16_t((row * 80 + col) * 2), kTextScreenSegment}, kScribble);
    }
  }
  // "" when the field at `col` still holds the scribble; else the BCD digits it shows.
  std::string field(int col) const {
    std::string out;
    for (int d = 0; d < 2; ++d) {
      // Digit d of the field takes columns col+2d and col+2d+1 on rows 27 and 28. Its four cells
      // are compared in the order top-left, top-right, bottom-left, bottom-right.
      const int x = col + 2 * d;
      const std::uint8_t cells[4] = {ch(27, x), ch(27, x + 1), ch(28, x), ch(28, x + 1)};
      // Only the top two cells decide "not drawn". The whole field reads "" as soon as its first
      // digit is still scribbled.
      if (cells[0] == kScribble && cells[1] == kScribble) return "";
      char shown = '?';
      for (int digit = 0; digit < 10; ++digit) {
        if (std::equal(cells, cells + 4, kClockDigits[std::size_t(digit)].begin())) shown = char('0' + digit);
      }
      // Four spaces make a blank digit, which is how nibbles A to F show. A shape matching no
      // digit stays '?'.
      if (cells[0] == 0x20 && cells[1] == 0x20 && cells[2] == 0x20 && cells[3] == 0x20) shown = '_';
      out += shown;
    }
    return out;
  }
};

TEST_F(Clock, ForcedDrawShowsHoursMinutesSecondsInCharacterBytesOnly) {
  const auto before = pc.vga.text_page();
  // An argument of 1 forces the draw, and the fixture's clock starts at 12:34:56.
  display.draw_clock(1);  // the running clock: 12:34:56
  EXPECT_EQ(field(65), "12");
  EXPECT_EQ(field(70), "34");
  EXPECT_EQ(field(75), "56");
  const auto after = pc.vga.text_page();
  for (std::size_t i = 0; i < after.size(); ++i) {
    // A row is 160 bytes, so byte i lies on row i/160, column (i%160)/2.
    const int row = int(i / 160), col = int(i % 160) / 2;
    // Only character bytes of digit cells may change. Attributes, colons and every byte elsewhere
    // must stay as the frame left them.
    const bool clock_char = i % 2 == 0 && (row == 27 || row == 28) && col >= 65 && col <= 78 && col != 69 && col != 74;
    if (!clock_char) {
      ASSERT_EQ(after[i], before[i]) << "byte " << i;
    }
  }
  // The raw BCD seconds are kept for the next unforced comparison.
  EXPECT_EQ(display.last_seconds(), 0x56);
}

TEST_F(Clock, RedrawsOnlyWhenTheSecondsChange) {
  display.draw_clock(1);
  scribble_all();
  // Same second and not forced, so the scribble must survive.
  display.draw_clock(0);
  EXPECT_EQ(field(75), "") << "same second: nothing written";
  // One emulated second later, the seconds read 57. An unforced draw then rewrites all three
  // fields, not just the seconds.
  m.idle_until(m.now() + platform::kPicosPerSecond);
  display.draw_clock(0);
  EXPECT_EQ(field(65), "12");
  EXPECT_EQ(field(70), "34");
  EXPECT_EQ(field(75), "57");
}

// Starting from a draw at 10:20:30 (last_seconds 30h) and every field scribbled.
TEST_F(Clock, LimitsAndOrderOfTheFields) {
  struct Case {
    const char* what;
    std::uint8_t h, mi, s;
    std::uint16_t forced;
    const char *hours, *minutes, *seconds;  // "" = not drawn
    std::uint8_t last_seconds_after;
  };
  // The cases show the order: seconds, then minutes, then hours. Seconds above 60h are drawn only
  // when forced, and otherwise nothing is drawn and last_seconds keeps 30h. Minutes above 60h stop
  // the draw before the hours. Hours above 24h skip only the hours field. Only the exact value 1
  // forces a draw.
  const Case cases[] = {
      {"same seconds, not forced", 0x11, 0x22, 0x30, 0, "", "", "", 0x30},
      {"same seconds, forced: all drawn", 0x11, 0x22, 0x30, 1, "11", "22", "30", 0x30},
      {"leap second 60h drawn as 6 0", 0x11, 0x22, 0x60, 0, "11", "22", "60", 0x60},
      {"61h not drawn unless forced", 0x11, 0x22, 0x61, 0, "", "", "", 0x30},
      {"61h forced skips the seconds limit", 0x11, 0x22, 0x61, 1, "11", "22", "61", 0x61},
      {"minutes above 60h end the draw", 0x11, 0x61, 0x31, 0, "", "", "31", 0x31},
      {"forced still checks the minutes", 0x11, 0x99, 0x30, 1, "", "", "30", 0x30},
      {"minutes of 60h pass", 0x11, 0x60, 0x31, 0, "11", "60", "31", 0x31},
      {"hours 24h pass", 0x24, 0x00, 0x31, 0, "24", "00", "31", 0x31},
      {"hours 25h are not drawn", 0x25, 0x00, 0x31, 0, "", "00", "31", 0x31},
      {"12-hour afternoon 81h not drawn", 0x81, 0x05, 0x31, 0, "", "05", "31", 0x31},
      {"12-hour afternoon 92h not drawn", 0x92, 0x05, 0x31, 1, "", "05", "31", 0x31},
      {"12-hour morning 09h drawn", 0x09, 0x05, 0x31, 0, "09", "05", "31", 0x31},
      {"binary-mode nibbles A-F drawn blank", 0x1A, 0x3B, 0x2F, 0, "1_", "3_", "2_", 0x2F},
      {"forced value other than 1 is not forced", 0x11, 0x22, 0x30, 2, "", "", "", 0x30},
  };
  for (const Case& c : cases) {
    // Each case starts from a forced draw at 10:20:30, so last_seconds is 30h. The scribble that
    // follows makes only the second draw's writes visible.
    set_time(0x10, 0x20, 0x30);
    display.draw_clock(1);
    scribble_all();
    set_time(c.h, c.mi, c.s);
    display.draw_clock(c.forced);
    EXPECT_EQ(field(65), c.hours) << c.what;
    EXPECT_EQ(field(70), c.minutes) << c.what;
    EXPECT_EQ(field(75), c.seconds) << c.what;
    EXPECT_EQ(display.last_seconds(), c.last_seconds_after) << c.what;
  }
}

TEST_F(Clock, ColonsAndAttributesComeFromTheFrameAndShowTheCustomFont) {
  display.draw_clock(1);
  for (int row : {27, 28}) {
    for (int col = 65; col <= 78; ++col) {
      const std::uint8_t attr = pc.vga.text_page()[std::size_t((row * 80 + col) * 2 + 1)];
      // A foreground of 8 or more sets screen attribute bit 3, the bit that picks the custom font.
      EXPECT_GE(attr & 0x0F, 8) << "custom font at " << row << "," << col;
    }
    // The colon columns keep the frame's character 07h in both rows.
    EXPECT_EQ(ch(row, 69), 0x07);
    EXPECT_EQ(ch(row, 74), 0x07);
  }
}

}  // namespace
}  // namespace kelvo
