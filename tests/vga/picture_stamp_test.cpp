// The picture stamp: a front end shows a new frame only when the stamp moved,
// so every write that changes the picture must move it, and what cannot
// change the picture should leave it alone (a still page then costs nothing).
#include <functional>
#include <string>

#include "tests/vga/vga_fixture.h"

namespace kelvo::platform::testing {
namespace {

class PictureStampTest : public VgaTest {
 public:
  // The cases below program the adapter through these.
  using VgaTest::attr;
  using VgaTest::bios;
  using VgaTest::crtc;
  using VgaTest::dac;
  using VgaTest::m;
  using VgaTest::put_cell;
  using VgaTest::seq;
  using VgaTest::seq_read;
  using VgaTest::switch_to_80x30;

  // Mode 3 as the BIOS leaves it, a few cells that differ from their
  // neighbours, blink and cursor as given.
  void still_page(bool blink, bool cursor) {
    bios(0x1003, blink ? 1 : 0);
    crtc(0x0A, std::uint8_t(cursor ? 0x0D : 0x20));
    put_cell(0, 0, 'A', 0x9F);  // blinks where blink is on
    put_cell(1, 0, 'B', 0x2E);
  }
  void next_retrace() {
    m.poll_port(0x3DA, 0x08, 0x00);
    m.poll_port(0x3DA, 0x08, 0x08);
  }
};

struct ChangeCase {
  const char* name;
  std::function<void(PictureStampTest&)> change;
};

class StampMoves : public PictureStampTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(StampMoves, WhenAWriteChangesThePicture) {
  still_page(false, false);
  const Frame before = frame();
  const PictureStamp stamp = vga.picture_stamp();
  GetParam().change(*this);
  ASSERT_NE(frame().pixels, before.pixels) << "the case must change the picture";
  EXPECT_NE(vga.picture_stamp(), stamp);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, StampMoves,
    ::testing::Values(
        ChangeCase{"TextMemory", [](PictureStampTest& t) { t.put_cell(0, 0, 'C', 0x1F); }},
        ChangeCase{"DacEntry", [](PictureStampTest& t) { t.dac(0x3F, 0, 0, 0); }},
        ChangeCase{"DacMask", [](PictureStampTest& t) { t.m.out8(0x3C6, 0x0F); }},
        ChangeCase{"AttributePalette", [](PictureStampTest& t) { t.attr(0x0F, 0x01); }},
        ChangeCase{"AttributePaletteDisabled",
                   [](PictureStampTest& t) {
                     t.m.in8(0x3DA);
                     t.m.out8(0x3C0, 0x00);  // index 0 with the palette address source clear
                   }},
        ChangeCase{"CrtcStartAddress", [](PictureStampTest& t) { t.crtc(0x0D, 0x01); }},
        ChangeCase{"SequencerScreenOff", [](PictureStampTest& t) { t.seq(0x01, t.seq_read(0x01) | 0x20); }},
        ChangeCase{"TimingTo80x30", [](PictureStampTest& t) { t.switch_to_80x30(); }},
        ChangeCase{"BiosTeletype", [](PictureStampTest& t) { t.bios(0x0E5A); }},
        ChangeCase{"BiosPaletteRegister", [](PictureStampTest& t) { t.bios(0x1000, 0x010E); }},
        ChangeCase{"BiosModeSet", [](PictureStampTest& t) { t.bios(0x0012); }}),
    [](const ::testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

class StampStays : public PictureStampTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(StampStays, WhenNothingOnScreenCanChange) {
  still_page(false, false);
  const Frame before = frame();
  const PictureStamp stamp = vga.picture_stamp();
  GetParam().change(*this);
  EXPECT_EQ(vga.picture_stamp(), stamp);
  EXPECT_EQ(frame().pixels, before.pixels);
}

INSTANTIATE_TEST_SUITE_P(
    StillPage, StampStays,
    ::testing::Values(
        ChangeCase{"RetracesWithoutBlinkOrCursor",
                   [](PictureStampTest& t) {
                     for (int i = 0; i < 40; ++i) t.next_retrace();
                   }},
        ChangeCase{"IndexWrites",
                   [](PictureStampTest& t) {
                     t.m.out8(0x3C4, 0x02), t.m.out8(0x3CE, 0x05), t.m.out8(0x3D4, 0x0E);
                     t.m.out8(0x3C7, 0x10), t.m.out8(0x3C8, 0x10);
                   }},
        ChangeCase{"Reads",
                   [](PictureStampTest& t) {
                     t.m.in8(0x3DA), t.m.in8(0x3C5), t.m.in8(0x3D5), t.m.in8(0x3C9), t.m.in8(0x3CC);
                     t.m.read8(FarPtr{0, 0xB800});
                   }}),
    [](const ::testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

// Blink and cursor make the picture change with the retraces alone: at every
// retrace where the frame differs from the one before, so does the stamp.
TEST_F(PictureStampTest, FollowsTheBlinkAndCursorPhases) {
  for (bool blink : {false, true}) {
    for (bool cursor : {false, true}) {
      still_page(blink, cursor);
      Frame last = frame();
      PictureStamp last_stamp = vga.picture_stamp();
      int changes = 0;
      for (int i = 0; i < 70; ++i) {
        next_retrace();
        const Frame now = frame();
        if (now.pixels != last.pixels) {
          ++changes;
          EXPECT_NE(vga.picture_stamp(), last_stamp) << "blink " << blink << " cursor " << cursor << " at " << i;
        }
        last = now;
        last_stamp = vga.picture_stamp();
      }
      EXPECT_EQ(changes > 0, blink || cursor) << "blink " << blink << " cursor " << cursor;
    }
  }
}

// Blinking on and the cursor enabled, yet nothing on screen shows either: no
// shown cell has the blink bit and the cursor sits below the last row (as
// programs hide it). The retraces leave picture and stamp alone.
TEST_F(PictureStampTest, StaysWhenNoCellShownBlinksAndTheCursorIsOffScreen) {
  bios(0x1003, 1);
  crtc(0x0A, 0x0D);
  put_cell(0, 0, 'A', 0x1F);
  put_cell(1, 0, 'B', 0x2E);
  crtc(0x0E, 0x0F), crtc(0x0F, 0xA0);  // cell 4000: past the 2000 shown
  const Frame first = frame();
  const PictureStamp stamp = vga.picture_stamp();
  for (int i = 0; i < 40; ++i) {
    next_retrace();
    ASSERT_EQ(vga.picture_stamp(), stamp) << "at retrace " << i;
  }
  EXPECT_EQ(frame().pixels, first.pixels);
  // The cursor moved onto the screen blinks again, and the stamp follows it.
  crtc(0x0E, 0x00), crtc(0x0F, 0x05);
  const PictureStamp on_screen = vga.picture_stamp();
  bool moved = false;
  for (int i = 0; i < 16; ++i) {
    next_retrace();
    moved = moved || vga.picture_stamp() != on_screen;
  }
  EXPECT_TRUE(moved);
}

}  // namespace
}  // namespace kelvo::platform::testing
