// The picture viewer: PCX records in a file the emulated DOS serves, decoded
// into the emulated VGA.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <vector>

#include "program/dos_file.h"
#include "data/custom_font.h"
#include "program/attributes.h"
#include "program/memory_map.h"
#include "tests/display/display_fixture.h"

namespace kelvo {
namespace {

using platform::FarPtr;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint16_t kKey = 0x4B17;
constexpr std::uint32_t kArchiveBase = 0x30;  // where the archive starts in the file
constexpr std::uint32_t kPictureOffset = 0x11;  // odd on purpose: only the record's own parity counts

// Run-length codes a byte stream the way the reader decodes it: runs may
// cross line and plane boundaries; values above C0h always go as runs.
Bytes rle(const Bytes& in) {
  Bytes out;
  for (std::size_t i = 0; i < in.size();) {
    std::size_t n = 1;
    while (i + n < in.size() && n < 63 && in[i + n] == in[i]) ++n;
    if (n == 1 && in[i] <= 0xC0) {
      out.push_back(in[i]);
    } else {
      out.push_back(std::uint8_t(0xC0 | n));
      out.push_back(in[i]);
    }
    i += n;
  }
  return out;
}

Bytes header(std::uint16_t xmax, std::uint16_t planes_word) {
  Bytes h(128, 0);
  h[0] = 0x0A;
  h[1] = 5;
  h[2] = 1;
  h[8] = std::uint8_t(xmax);
  h[9] = std::uint8_t(xmax >> 8);
  h[64] = std::uint8_t(planes_word);
  h[65] = std::uint8_t(planes_word >> 8);
  for (int i = 0; i < 48; ++i) h[std::size_t(16 + i)] = std::uint8_t(i * 5 + 3);  // 8-bit palette
  return h;
}

Bytes scramble(Bytes record) {
  for (std::size_t i = 0; i < record.size(); ++i) record[i] ^= std::uint8_t(i % 2 ? kKey >> 8 : kKey & 0xFF);
  return record;
}

// The 16-colour test image as the decoder's byte stream: scan line by scan
// line, planes 0-3 of 80 bytes each. Long runs cross plane and line ends; the
// C0h literal and a run of 20 starting 5 bytes before plane line 0 ends are in.
Bytes stream16() {
  Bytes s(153600);
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = std::uint8_t((i / 45) * 29 % 251);
  for (std::size_t i = 75; i < 95; ++i) s[i] = 0xE7;
  s[200] = 0xC0;
  s[201] = 0x3F;
  return s;
}

Bytes stream256() {
  Bytes s(64000);
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = std::uint8_t(((i / 7) * 13 + (i / 320)) % 256);
  s[500] = 0xC0;
  return s;
}

struct Picture : test::DisplayFixture, ::testing::Test {
  std::filesystem::path dir;
  std::optional<std::uint16_t> open_handle;

  void SetUp() override { bring_up(); }

  // Puts `record` at kArchiveBase + kPictureOffset in a file and opens it as the archive.
  void use_record(const Bytes& record, std::size_t tail = 0) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = std::filesystem::path(KELVO_BINARY_DIR) / "display_picture_test" / (std::string(info->name()));
    std::filesystem::create_directories(dir);
    Bytes file(kArchiveBase + kPictureOffset, 0x55);
    file.insert(file.end(), record.begin(), record.end());
    file.insert(file.end(), tail, 0x00);
    std::ofstream(dir / "pic.dat", std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    pc.dos.add_file_alias("PIC.DAT", (dir / "pic.dat").string());
    const FarPtr name{0, memory_map::kReadBufferSegment};
    const char text[] = "PIC.DAT";
    m.write_block(name, std::span(reinterpret_cast<const std::uint8_t*>(text), sizeof text));
    if (open_handle) dos_file::close(m, *open_handle);
    const auto handle = dos_file::open_for_reading(m, name);
    ASSERT_TRUE(handle);
    open_handle = handle;
    program.content.archive_file = *handle;
    program.content.archive_base = kArchiveBase;
  }
  Bytes read_buffer(std::size_t n) {
    Bytes out(n);
    m.read_block(FarPtr{0, memory_map::kReadBufferSegment}, out);
    return out;
  }
  bool dac_all_black() const {
    for (const auto& c : pc.vga.registers().dac.colours)
      if (c[0] || c[1] || c[2]) return false;
    return true;
  }
};

TEST_F(Picture, SixteenColourImageDecodesIntoTheFourPlanes) {
  Bytes record = header(0x027F, 0x0400);
  const Bytes image = stream16();
  const Bytes coded = rle(image);
  record.insert(record.end(), coded.begin(), coded.end());
  use_record(scramble(record));

  ASSERT_TRUE(display.load_picture(kPictureOffset));
  EXPECT_EQ(pc.vga.width(), 640);
  EXPECT_EQ(pc.vga.height(), 480);
  EXPECT_TRUE(dac_all_black());
  for (std::size_t y = 0; y < 480; ++y)
    for (int p = 0; p < 4; ++p)
      for (std::size_t x = 0; x < 80; ++x)
        ASSERT_EQ(pc.vga.peek_plane(p, std::uint32_t(y * 80 + x)), image[y * 320 + std::size_t(p) * 80 + x])
            << "line " << y << " plane " << p << " byte " << x;
  const Bytes target = read_buffer(48);
  for (int i = 0; i < 48; ++i) EXPECT_EQ(target[std::size_t(i)], std::uint8_t((i * 5 + 3) >> 2)) << i;
}

TEST_F(Picture, TwoFiftySixColourImageThenMarkerAndPalette) {
  Bytes record = header(0x013F, 0x0100);
  Bytes image = stream256();
  // The last 10 pixels come from a run of 63: the other 53 are dropped and the
  // marker is the byte right behind the run's value.
  for (std::size_t i = 63990; i < 64000; ++i) image[i] = 0x99;
  Bytes coded = rle(Bytes(image.begin(), image.begin() + 63990));
  coded.push_back(0xFF);
  coded.push_back(0x99);
  record.insert(record.end(), coded.begin(), coded.end());
  record.push_back(0x0C);
  for (int i = 0; i < 768; ++i) record.push_back(i % 3 == 0 ? 0xFF : i % 3 == 1 ? 0x03 : 0x80);
  use_record(scramble(record));

  ASSERT_TRUE(display.load_picture(kPictureOffset));
  EXPECT_EQ(pc.vga.width(), 640) << "320 pixels of two dots";
  EXPECT_EQ(pc.vga.height(), 400) << "200 lines scanned twice";
  EXPECT_TRUE(dac_all_black());
  for (std::uint32_t i = 0; i < 64000; ++i) ASSERT_EQ(m.read8(FarPtr{std::uint16_t(i), 0xA000}), image[i]) << "pixel " << i;
  const Bytes target = read_buffer(768);
  for (int i = 0; i < 768; ++i) ASSERT_EQ(target[std::size_t(i)], i % 3 == 0 ? 63 : i % 3 == 1 ? 0 : 32) << i;
}

// A record that ends before its image: what the file does not hold decodes as
// black, not as the window's earlier contents. Hostile bytes (runs of 63
// everywhere, an odd length) stay inside the window and display memory.
TEST_F(Picture, RecordCutShortDecodesTheRestAsBlack) {
  Bytes record = header(0x013F, 0x0100);
  for (int i = 0; i < 1001; ++i) record.push_back(i % 2 ? 0xAB : 0xFF);  // 500 runs of 63 x ABh, then a lone FFh
  use_record(scramble(record));
  ASSERT_TRUE(display.load_picture(kPictureOffset));
  const std::uint32_t painted = 500 * 63;  // the lone header takes a zero as its value
  for (std::uint32_t i = 0; i < 64000; ++i) {
    const std::uint8_t want = i < painted ? 0xAB : 0x00;
    ASSERT_EQ(m.read8(FarPtr{std::uint16_t(i), 0xA000}), want) << "pixel " << i;
  }
}

// Hostile records: valid headers over random bodies of random lengths, with
// and without the key they were made for. The reader decodes or rejects
// them; nothing reaches outside the window or display memory.
TEST_F(Picture, RandomRecordsNeverFault) {
  std::mt19937 random(1994);
  for (int round = 0; round < 24; ++round) {
    Bytes record = header(round % 2 ? 0x027F : 0x013F, round % 2 ? 0x0400 : 0x0100);
    const std::size_t body = random() % 9000;
    for (std::size_t i = 0; i < body; ++i) record.push_back(std::uint8_t(random() % 4 ? 0xC1 + random() % 63 : random()));
    use_record(round % 3 ? scramble(record) : record, random() % 3);
    display.set_palette16(kTextPalette);
    bool shown = false;
    EXPECT_NO_THROW(shown = display.load_picture(kPictureOffset)) << "round " << round;
    if (!shown) {
      EXPECT_FALSE(pc.vga.registers().attr.graphics()) << "round " << round;
    } else {
      EXPECT_TRUE(pc.vga.registers().attr.graphics()) << "round " << round;
    }
    bios_mode3();
    load_fonts();
    display.set_text_mode_80x30();
  }
}

TEST_F(Picture, RejectedRecordsLeaveTheTextModeAlone) {
  struct Case {
    const char* what;
    Bytes record;
    std::uint32_t offset;
  };
  Bytes bad_maker = header(0x027F, 0x0400);
  bad_maker[0] = 0x0B;
  Bytes reserved = header(0x013F, 0x0101);
  const Case cases[] = {
      {"manufacturer not 0Ah", bad_maker, kPictureOffset},
      {"Xmax 013Fh with four planes", header(0x013F, 0x0400), kPictureOffset},
      {"Xmax 027Fh with one plane", header(0x027F, 0x0100), kPictureOffset},
      {"reserved byte not 0", reserved, kPictureOffset},
      {"Xmax 0280h", header(0x0280, 0x0400), kPictureOffset},
      {"offset past the end of the file", header(0x027F, 0x0400), 0x100000},
  };
  for (const Case& c : cases) {
    use_record(scramble(c.record), 4096);
    display.set_palette16(kTextPalette);
    EXPECT_FALSE(display.load_picture(c.offset)) << c.what;
    EXPECT_EQ(pc.vga.height(), 480) << c.what;
    EXPECT_EQ(pc.vga.timing().char_width, 8) << c.what;
    EXPECT_EQ(dac16(), kTextPalette) << c.what;
  }
}

TEST_F(Picture, ViewShowsThePictureAndBringsTheTextScreenBack) {
  Bytes record = header(0x027F, 0x0400);
  const Bytes coded = rle(stream16());
  record.insert(record.end(), coded.begin(), coded.end());
  use_record(scramble(record));
  display.copy_frame_screen();
  const char* words = "A page of text";
  for (int i = 0; words[i]; ++i) m.write8(FarPtr{std::uint16_t((5 * 80 + 10 + i) * 2), kTextScreenSegment}, std::uint8_t(words[i]));
  display.draw_clock(1);
  display.set_palette16(kTextPalette);
  const auto before = pc.vga.text_page();

  std::vector<std::array<std::uint8_t, 3>> colour1;
  pc.vga.set_retrace_listener([&] { colour1.push_back(pc.vga.registers().dac.colours[1]); });
  program.shell.key_mailbox = 0x01;  // Esc, pressed before the view: it ends the picture only
  const std::uint64_t start = pc.vga.retrace_count();
  display.view_picture(kPictureOffset);

  // Waited: fade out 48, pause 20, picture in 48, one turn for the key,
  // picture out 48, the mode switch's 1, pause 10, text in 48 = 224; the
  // decoding and mode sets let a few more retraces pass on their own.
  EXPECT_GE(pc.vga.retrace_count() - start, 224u);
  EXPECT_LE(pc.vga.retrace_count() - start, 230u);
  // Header bytes 19-21 (8-bit 18, 23, 28) divided by 4.
  const std::array<std::uint8_t, 3> picture1 = {18 >> 2, 23 >> 2, 28 >> 2};
  EXPECT_NE(std::find(colour1.begin(), colour1.end(), picture1), colour1.end()) << "the picture's colour 1 was shown";
  EXPECT_EQ(program.shell.key_mailbox, 0);

  const auto after = pc.vga.text_page();
  for (std::size_t i = 0; i < after.size(); ++i) {
    const int row = int(i / 160), col = int(i % 160) / 2;
    const bool clock_char = i % 2 == 0 && (row == 27 || row == 28) && col >= 65 && col <= 78;
    if (!clock_char) {
      ASSERT_EQ(after[i], before[i]) << "byte " << i;
    }
  }
  EXPECT_NE(after, before) << "nearly four seconds on, the clock shows the present time";
  EXPECT_EQ(dac16(), kTextPalette);
  EXPECT_EQ(pc.vga.height(), 480);
  EXPECT_EQ(pc.vga.timing().char_width, 8);
  for (std::uint32_t g = 0; g < 256; ++g)
    for (std::uint32_t j = 0; j < 16; ++j)
      ASSERT_EQ(pc.vga.peek_plane(2, 0x4000 + g * 32 + j), data::custom_font()[g * 16 + j]) << "glyph " << g << " line " << j;
}

TEST_F(Picture, ARejectedRecordStaysBlackUntilTheKeyThenTheTextComesBack) {
  Bytes record = header(0x027F, 0x0100);  // four planes promised, one given
  for (int i = 0; i < 2000; ++i) record.push_back(0x3F);
  use_record(scramble(record));
  display.copy_frame_screen();
  display.set_palette16(kTextPalette);
  const auto before = pc.vga.text_page();
  std::vector<std::array<std::array<std::uint8_t, 3>, 256>> seen;
  bool started = false;
  pc.vga.set_retrace_listener([&] {
    if (started) seen.push_back(pc.vga.registers().dac.colours);
  });
  program.shell.key_mailbox = 0x39;
  started = true;
  display.view_picture(kPictureOffset);
  // After the text has faded out (48 frames), everything stays black until
  // the text fades back in over the last 48.
  ASSERT_GT(seen.size(), 48u + 48u);
  for (std::size_t k = 49; k + 48 < seen.size(); ++k)
    for (const auto& c : seen[k]) ASSERT_TRUE(c[0] == 0 && c[1] == 0 && c[2] == 0) << "retrace " << k;
  EXPECT_EQ(dac16(), kTextPalette);
  const auto after = pc.vga.text_page();
  for (std::size_t i = 0; i < after.size(); ++i) {
    const int row = int(i / 160), col = int(i % 160) / 2;
    if (i % 2 == 0 && (row == 27 || row == 28) && col >= 65) continue;  // the clock
    ASSERT_EQ(after[i], before[i]) << "byte " << i;
  }
}

TEST_F(Picture, NoModeShowsAndRebuildsWithoutWaitingAFrame) {
  Bytes record = header(0x013F, 0x0100);
  const Bytes coded = rle(stream256());
  record.insert(record.end(), coded.begin(), coded.end());
  record.push_back(0x0C);
  record.insert(record.end(), 768, 0x80);
  use_record(scramble(record));
  display.copy_frame_screen();
  program.shell.fade_mode = kFadeModeNo;
  program.shell.frame_work_on = 1;
  program.shell.key_mailbox = 0x39;
  const std::uint64_t start = pc.vga.retrace_count();
  display.view_picture(kPictureOffset);
  // No frame is waited; only the decoding's own time lets a retrace or two pass.
  EXPECT_LT(pc.vga.retrace_count() - start, 10u);
  EXPECT_EQ(dac16(), kTextPalette);
  EXPECT_EQ(pc.vga.height(), 480);
}

TEST_F(Picture, ShowPictureWithoutAPictureDoesNothing) {
  display.set_palette16(kTextPalette);
  program.shell.key_mailbox = 0x39;
  const std::uint64_t start = pc.vga.retrace_count();
  display.show_picture();  // no page shown: no picture offset
  EXPECT_EQ(pc.vga.retrace_count(), start);
  EXPECT_EQ(dac16(), kTextPalette);
  EXPECT_EQ(program.shell.key_mailbox, 0x39);
}

}  // namespace
}  // namespace kelvo
