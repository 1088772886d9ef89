// PCX pictures: the checks before a picture goes into an issue, the
// canonical form it is written in, and the record reader unpack uses.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "tools/kelvo-make/pcx.h"

namespace kelvo::make {
namespace {

Picture sample(PictureKind kind, unsigned seed) {
  Picture p;
  p.kind = kind;
  std::mt19937 rng(seed);
  p.lines.resize(p.line_count() * p.line_bytes());
  // Every third block of 37 bytes is random and the rest are C0h, which gives long runs and many
  // bytes that need escaping.
  for (std::size_t i = 0; i < p.lines.size(); ++i) p.lines[i] = (i / 37) % 3 == 0 ? static_cast<std::uint8_t>(rng()) : 0xC0;
  for (auto& b : p.header_extras) b = static_cast<std::uint8_t>(rng());
  for (auto& b : p.palette256) b = static_cast<std::uint8_t>(rng());
  return p;
}

// A 128-byte PCX header: 0Ah, version 5, encoding 1, bits per pixel, xmax and ymax at 8 and 10
// (xmin and ymin stay 0), planes at 65 and bytes per line at 66.
Bytes header(int xmax, int ymax, int planes, int bits, int bytes_per_line) {
  Bytes h(128, 0);
  h[0] = 0x0A;
  h[1] = 5;
  h[2] = 1;
  h[3] = static_cast<std::uint8_t>(bits);
  set16(h, 8, static_cast<unsigned>(xmax));
  set16(h, 10, static_cast<unsigned>(ymax));
  h[65] = static_cast<std::uint8_t>(planes);
  set16(h, 66, static_cast<unsigned>(bytes_per_line));
  return h;
}

TEST(Pcx, WritesAndReadsBackBothKinds) {
  for (PictureKind kind : {PictureKind::k640x480x16, PictureKind::k320x200x256}) {
    Picture p = sample(kind, 7);
    // The palette is cleared because a 16-colour file writes no 256-colour palette to read back.
    if (kind == PictureKind::k640x480x16) p.palette256 = {};  // a 16-colour file carries none
    const Bytes file = write_pcx(p);
    EXPECT_EQ(read_pcx_file(file, "p.pcx"), p);
    std::size_t length = 0;
    std::string error;
    bool ok = false;
    // The issue's record reader decodes the same bytes, and it uses the whole file as the record.
    EXPECT_EQ(read_picture_record(file, length, error, ok), p);
    EXPECT_TRUE(ok) << error;
    EXPECT_EQ(length, file.size());
  }
}

TEST(Pcx, WritesC0hAndAboveAsRunsAndNoRunAcrossALine) {
  Picture p;
  p.kind = PictureKind::k320x200x256;
  p.lines.assign(64000, 0x11);
  p.lines[0] = 0xC0;
  const Bytes file = write_pcx(p);
  // A lone C0h must be written as a run of one, C1h C0h, because a bare byte of C0h or more would
  // read as a run count.
  EXPECT_EQ(file[128], 0xC1);
  EXPECT_EQ(file[129], 0xC0);
  // Line 0: C1 C0, then 319 bytes of 11h as runs of 63, 63, 63, 63, 63, 4.
  EXPECT_EQ(file[130], 0xFF);
  EXPECT_EQ(file[138], 0xFF);
  EXPECT_EQ(file[140], 0xC4);
  EXPECT_EQ(file[142], 0xFF);  // line 1 starts with a run of its own
}

struct KindCase {
  const char* name;
  int xmax, ymax, planes, bits;
  bool accepted;
};

TEST(Pcx, AcceptsOnlyTheTwoKindsTheReaderShows) {
  const std::vector<KindCase> cases = {
      {"640x480x16", 639, 479, 4, 1, true},     {"320x200x256", 319, 199, 1, 8, true},
      {"640x480 in 256 colours", 639, 479, 1, 8, false}, {"320x200 in 16 colours", 319, 199, 4, 1, false},
      {"640x350x16", 639, 349, 4, 1, false},    {"800x600x256", 799, 599, 1, 8, false},
      {"320x240x256", 319, 239, 1, 8, false},   {"24-bit", 319, 199, 3, 8, false},
  };
  for (const KindCase& c : cases) {
    // Each line holds exactly width × bits / 8 bytes, and all data bytes are 01h, below C0h, so
    // each one is a literal. The 0Ch marker and a 768-byte palette follow.
    Bytes file = header(c.xmax, c.ymax, c.planes, c.bits, (c.xmax + 1) * c.bits / 8);
    const std::size_t data = static_cast<std::size_t>(c.ymax + 1) * c.planes * ((c.xmax + 1) * c.bits / 8);
    for (std::size_t i = 0; i < data; ++i) file.push_back(0x01);
    file.push_back(0x0C);
    file.insert(file.end(), 768, 0x3F);
    if (c.accepted) {
      EXPECT_NO_THROW(read_pcx_file(file, "k.pcx")) << c.name;
    } else {
      EXPECT_THROW(read_pcx_file(file, "k.pcx"), MakeError) << c.name;
    }
  }
}

struct BrokenCase {
  const char* name;
  std::function<void(Bytes&)> damage;
  const char* message;
};

// Among the cases, 300 bytes per line is less than the 320 the width needs. 0FFFFh + 1 gives a
// 65536-wide window without wrapping to 16 bits, and xmin 400 past xmax 319 makes the window end
// before it starts.
TEST(Pcx, RejectsDamagedFilesNamingThem) {
  Picture p = sample(PictureKind::k320x200x256, 3);
  const Bytes good = write_pcx(p);
  const std::vector<BrokenCase> cases = {
      {"shorter than a header", [](Bytes& f) { f.resize(100); }, "b.pcx: not a PCX picture: 100 bytes"},
      {"wrong manufacturer", [](Bytes& f) { f[0] = 0x0B; }, "b.pcx: not a PCX picture: the first byte"},
      {"not run-length coded", [](Bytes& f) { f[2] = 0; }, "b.pcx: PCX encoding 0"},
      {"line shorter than the width", [](Bytes& f) { set16(f, 66, 300); }, "b.pcx: PCX bytes per line 300"},
      {"no palette marker", [](Bytes& f) { f[f.size() - 769] = 0x00; }, "b.pcx: a 256-colour PCX needs the 0Ch marker"},
      {"palette cut short", [](Bytes& f) { f.resize(f.size() - 10); }, "b.pcx: a 256-colour PCX needs"},
      {"image data cut short", [](Bytes& f) { f.resize(2000); }, "b.pcx: the image data ends"},
      {"window of the largest words", [](Bytes& f) { set16(f, 8, 0xFFFF); set16(f, 10, 0xFFFF); },
       "b.pcx: the picture is 65536x65536 with 1 plane(s)"},
      {"window that ends before it starts", [](Bytes& f) { set16(f, 4, 400); },
       "b.pcx: the PCX window ends before it starts: x 400 to 319, y 0 to 199"},
  };
  for (const BrokenCase& c : cases) {
    Bytes file = good;
    c.damage(file);
    try {
      read_pcx_file(file, "b.pcx");
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const MakeError& e) {
      // `rfind(prefix, 0) == 0` checks that the message begins with the expected text.
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << c.name << ": " << e.what();
    }
  }
}

TEST(Pcx, ReadsPaddedLinesAndZeroRunsAsPaintbrushDoes) {
  // 320x200 stored with 322 bytes per line; line 0 starts with a C0h run of none.
  Bytes file = header(319, 199, 1, 8, 322);
  for (int line = 0; line < 200; ++line) {
    if (line == 0) {
      file.push_back(0xC0);
      file.push_back(0x55);
    }
    file.push_back(0xC1);
    file.push_back(static_cast<std::uint8_t>(line));
    for (int i = 1; i < 322; ++i) file.push_back(0x09);
  }
  file.push_back(0x0C);
  file.insert(file.end(), 768, 0x80);
  const Picture p = read_pcx_file(file, "pad.pcx");
  ASSERT_EQ(p.lines.size(), 64000u);
  EXPECT_EQ(p.lines[0], 0);
  EXPECT_EQ(p.lines[320], 1);
  EXPECT_EQ(p.lines[319], 0x09);
  EXPECT_EQ(p.palette256[767], 0x80);
}

TEST(PictureRecord, DecodesAsTheReaderDoes) {
  // C0h is a literal, runs go on across plane lines, and the rest of the
  // last run is dropped.
  Bytes record = header(0x27F, 479, 4, 1, 80);
  record.insert(record.end(), 75, 0x00);
  record.push_back(0xC0);      // literal C0h at plane-0 byte 75
  // D4h is a run of 20 covering bytes 76 to 95. The first 4 close plane 0's 80-byte line, and the
  // rest carry on into the next plane line.
  record.push_back(0xD4);      // run of 20 ...
  record.push_back(0xAA);      // ... of AAh: 4 bytes in plane 0, 16 in plane 1
  // 96 bytes are already set: 75 zeros, the C0h and the 20-byte run.
  const std::size_t total = 153600 - 96;
  for (std::size_t left = total; left > 0;) {
    const std::size_t n = std::min<std::size_t>(left, 63);
    record.push_back(static_cast<std::uint8_t>(0xC0 | n));
    record.push_back(0x33);
    left -= n;
  }
  record.push_back(0xFF);  // a run that the image no longer needs
  record.push_back(0x77);
  std::size_t length = 0;
  std::string error;
  bool ok = false;
  const Picture p = read_picture_record(record, length, error, ok);
  ASSERT_TRUE(ok) << error;
  EXPECT_EQ(p.kind, PictureKind::k640x480x16);
  EXPECT_EQ(p.lines[75], 0xC0);
  EXPECT_EQ(p.lines[79], 0xAA);
  EXPECT_EQ(p.lines[95], 0xAA);
  EXPECT_EQ(p.lines[96], 0x33);
  // The reader stops once the image is full, so the surplus FFh 77h packet is not counted in the
  // record's length.
  EXPECT_EQ(length, record.size() - 2);
}

struct RecordCase {
  const char* name;
  int xmax;
  unsigned planes_word;
  bool accepted;
};

// The word at 64 holds the reserved byte low and the plane count high. Only xmax 27Fh with 4
// planes or 13Fh with 1 plane, and a zero reserved byte, are accepted.
TEST(PictureRecord, ChecksXmaxAgainstThePlanesWord) {
  const std::vector<RecordCase> cases = {
      {"640 with 4 planes", 0x27F, 0x0400, true}, {"320 with 1 plane", 0x13F, 0x0100, true},
      {"320 with 4 planes", 0x13F, 0x0400, false}, {"640 with 1 plane", 0x27F, 0x0100, false},
      {"reserved byte set", 0x13F, 0x0101, false}, {"other width", 0x1FF, 0x0100, false},
  };
  for (const RecordCase& c : cases) {
    Bytes record = header(c.xmax, 0, 0, 0, 0);
    set16(record, 64, c.planes_word);
    // 400000 bytes of 01h give the decoder more data than either kind needs.
    record.insert(record.end(), 400000, 0x01);
    std::size_t length = 0;
    std::string error;
    bool ok = false;
    read_picture_record(record, length, error, ok);
    EXPECT_EQ(ok, c.accepted) << c.name << ": " << error;
  }
}

TEST(PictureRecord, ReportsRecordsCutShort) {
  const Bytes good = write_pcx(sample(PictureKind::k320x200x256, 9));
  // The cuts fall at: no bytes, inside the header, the header alone, mid-data, just before the 0Ch
  // palette marker, and one byte short of the palette.
  for (std::size_t cut : {std::size_t{0}, std::size_t{127}, std::size_t{128}, good.size() / 2, good.size() - 769,
                          good.size() - 1}) {
    std::size_t length = 0;
    std::string error;
    // `ok` starts true, so the reader itself has to clear it.
    bool ok = true;
    read_picture_record(std::span(good).first(cut), length, error, ok);
    EXPECT_FALSE(ok) << "cut at " << cut;
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace kelvo::make
