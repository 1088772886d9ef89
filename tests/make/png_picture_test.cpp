// Pictures from PNG: decoding any PNG libpng reads, fitting it to the
// reader's two forms with a real filter, quantising with libimagequant and
// reporting the error; a PNG where a PCX is expected is named as one.
#include <gtest/gtest.h>

#include <png.h>

#include <cstring>
#include <functional>

#include "tests/support/temp_dir.h"
#include "tools/kelvo-make/commands.h"
#include "tools/kelvo-make/issue_reader.h"
#include "tools/kelvo-make/manifest.h"
#include "tools/kelvo-make/png_picture.h"
#include "tools/toolkit/files.h"

namespace kelvo::make {
namespace {

using toolkit::testing::TempDir;

// A PNG of `format` (libpng's simplified formats) whose pixel components
// come from `component(x, y, channel)`, 8 or 16 bits as the format says.
Bytes png_bytes(int width, int height, png_uint_32 format, const std::function<unsigned(int, int, int)>& component) {
  // The simplified libpng API needs the struct zeroed and `version` set to PNG_IMAGE_VERSION
  // before any call; the remaining fields describe the pixels handed to the write below.
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(width);
  image.height = png_uint_32(height);
  image.format = format;
  // Components per pixel for the format: for example PNG_FORMAT_GRAY gives 1, PNG_FORMAT_RGBA
  // gives 4.
  const int channels = int(PNG_IMAGE_SAMPLE_CHANNELS(format));
  // The linear flag marks the 16-bit formats, whose components are stored as uint16 values instead
  // of bytes.
  const bool wide = (format & PNG_FORMAT_FLAG_LINEAR) != 0;
  // PNG_IMAGE_SIZE already counts component width, so an 8x2 linear RGBA image gets 8*2*4*2 = 128
  // bytes.
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < channels; ++c) {
        // `at` counts components, not bytes; in a wide format it indexes uint16 slots. For x=3,
        // y=1, c=2 in an 8-wide RGB image it is (8+3)*3+2 = 35.
        const std::size_t at = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * std::size_t(channels) + std::size_t(c);
        // The casts keep the low 16 or 8 bits, so callers pass at most 65535 or 255.
        if (wide) reinterpret_cast<std::uint16_t*>(pixels.data())[at] = std::uint16_t(component(x, y, c));
        else pixels[at] = std::uint8_t(component(x, y, c));
      }
  png_alloc_size_t size = 0;
  // With a null buffer libpng only stores the encoded size in `size`; nothing is written yet.
  EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr));
  Bytes out(size);
  // The second call encodes into the sized buffer and sets `size` to the bytes it actually used,
  // which the resize below keeps.
  EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr));
  out.resize(size);
  return out;
}

// Values the 6-bit DAC shows exactly: (v >> 2) widened back gives v.
constexpr unsigned kExact[] = {0, 65, 130, 195, 255};

// Averages one channel over the middle half of the image in each direction, away from the edges.
// For 640x480 that is x 160..479 and y 120..359, so 76800 pixels.
double centre_mean(const RgbImage& image, int channel) {
  double sum = 0;
  int n = 0;
  for (int y = image.height / 4; y < image.height * 3 / 4; ++y)
    for (int x = image.width / 4; x < image.width * 3 / 4; ++x, ++n)
      sum += image.rgb[(std::size_t(y) * std::size_t(image.width) + std::size_t(x)) * 3 + std::size_t(channel)];
  return sum / n;
}

// Components are picked with index (x/40 + y/40 + c) % 5, so each 40x40 block is one colour and
// there are only five triples. The block at x 0..39, y 0..39 is (0, 65, 130); the next block to
// the right is (65, 130, 195).
TEST(PngPicture, FewExactColoursComeThroughWithoutError) {
  // 320x200 in 256 colours and 640x480 in 16: a few colours the DAC holds exactly.
  for (const auto& [w, h, kind] : {std::tuple{320, 200, PictureKind::k320x200x256}, std::tuple{640, 480, PictureKind::k640x480x16}}) {
    const Bytes png = png_bytes(w, h, PNG_FORMAT_RGB, [](int x, int y, int c) {
      return kExact[std::size_t((x / 40 + y / 40 + c) % 5)];
    });
    const RgbImage image = read_png(png, "exact.png");
    // The default form follows the source size: 320x200 gives 256 colours and 640x480 gives 16.
    EXPECT_EQ(default_form(image), kind);
    const PictureConversion converted = picture_from_image(image, kind);
    EXPECT_EQ(converted.picture.kind, kind);
    EXPECT_LE(converted.colours_used, 5);
    EXPECT_LT(converted.mean_error, 0.01) << w;
    // The size already matches and every value is exact, so no resampling or quantising changes a
    // single pixel.
    EXPECT_EQ(picture_pixels(converted.picture).rgb, image.rgb) << w;
  }
}

TEST(PngPicture, AGradientIsDitheredIntoSixteenColoursCloseToItsSource) {
  const Bytes png = png_bytes(640, 480, PNG_FORMAT_RGB, [](int x, int y, int c) {
    // Red ramps across, green ramps down, and blue runs along the diagonal. 1118 is 639+479, so
    // blue reaches 255 only at the bottom-right pixel.
    return unsigned(c == 0 ? x * 255 / 639 : c == 1 ? y * 255 / 479 : (x + y) * 255 / 1118);
  });
  const PictureConversion converted = picture_from_image(read_png(png, "gradient.png"), PictureKind::k640x480x16);
  EXPECT_EQ(converted.colours_used, 16);
  EXPECT_LT(converted.mean_error, 20.0);  // per pixel; 16 colours over a whole colour cube
  // Error diffusion keeps the average colour of a region.
  const RgbImage shown = picture_pixels(converted.picture);
  // The centre columns of a 0..255 ramp average 127.5; the tolerance leaves room for the dither
  // pattern. Blue is not checked.
  EXPECT_NEAR(centre_mean(shown, 0), 127.5, 6.0);
  EXPECT_NEAR(centre_mean(shown, 1), 127.5, 6.0);
}

// 640x400 halves exactly to 320x200, which is the case where skipping alternate columns would land
// only on one stripe colour.
TEST(PngPicture, ShrinkingAveragesInsteadOfDroppingPixels) {
  // Single-pixel black and white stripes: picking every other pixel would
  // give all black or all white; a filter gives grey.
  const Bytes png = png_bytes(640, 400, PNG_FORMAT_GRAY, [](int x, int, int) { return x % 2 ? 255u : 0u; });
  const PictureConversion converted = picture_from_image(read_png(png, "stripes.png"), PictureKind::k320x200x256);
  const RgbImage shown = picture_pixels(converted.picture);
  EXPECT_NEAR(centre_mean(shown, 0), 127.5, 8.0);
  EXPECT_LT(converted.mean_error, 4.0);  // grey between two DAC steps; dropping pixels gives 127
}

TEST(PngPicture, KeepsTheAspectAndCentresOnBlack) {
  // A 100x100 red square. Scaled to the 200-row height it becomes 200x200, centred at (320-200)/2
  // = 60, so columns 60..259 are red and 0..59 and 260..319 are black.
  const Bytes png = png_bytes(100, 100, PNG_FORMAT_RGB, [](int, int, int c) { return c == 0 ? 255u : 0u; });
  const RgbImage shown = picture_pixels(picture_from_image(read_png(png, "square.png"), PictureKind::k320x200x256).picture);
  // Reads the red component of a pixel in the 320-wide picture.
  const auto red_at = [&](int x, int y) { return shown.rgb[(std::size_t(y) * 320 + std::size_t(x)) * 3]; };
  EXPECT_EQ(red_at(160, 100), 255);  // the middle
  EXPECT_EQ(red_at(5, 100), 0);      // the bars left and right
  EXPECT_EQ(red_at(314, 100), 0);
  EXPECT_EQ(red_at(61, 100), 255);   // a 200x200 square from x = 60
  EXPECT_EQ(red_at(258, 100), 255);
}

// One libpng format to decode. `full` is 255 for the 8-bit formats and 65535 for the linear ones.
struct PngKindCase {
  const char* name;
  png_uint_32 format;
  unsigned full;  // the largest component value
};

class PngKinds : public ::testing::TestWithParam<PngKindCase> {};

TEST_P(PngKinds, AreReadAsTheSameColours) {
  const PngKindCase& c = GetParam();
  const bool has_alpha = (c.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  const int channels = int(PNG_IMAGE_SAMPLE_CHANNELS(c.format));
  // Full intensity everywhere; where there is alpha, the right half is transparent.
  const Bytes png = png_bytes(8, 2, c.format, [&](int x, int, int ch) {
    // Alpha is full in columns 0..3 and zero in columns 4..7 on both rows; every colour component
    // is at full.
    if (has_alpha && ch == channels - 1) return x < 4 ? c.full : 0u;
    return c.full;
  });
  const RgbImage image = read_png(png, "kind.png");
  ASSERT_EQ(image.width, 8);
  ASSERT_EQ(image.height, 2);
  // Red of pixel (0,0), which is opaque. It must read 255 even from a 16-bit source, so reading
  // narrows full intensity to 255.
  EXPECT_EQ(image.rgb[0], 255);
  // Offset 21 is red of pixel (7,0), in the transparent half.
  EXPECT_EQ(image.rgb[7 * 3], has_alpha ? 0 : 255);  // transparent on black
}

INSTANTIATE_TEST_SUITE_P(
    Formats, PngKinds,
    ::testing::Values(PngKindCase{"Gray8", PNG_FORMAT_GRAY, 255}, PngKindCase{"GrayAlpha8", PNG_FORMAT_GA, 255},
                      PngKindCase{"Rgb8", PNG_FORMAT_RGB, 255}, PngKindCase{"Rgba8", PNG_FORMAT_RGBA, 255},
                      PngKindCase{"Rgba16", PNG_FORMAT_LINEAR_RGB_ALPHA, 65535},
                      PngKindCase{"Gray16", PNG_FORMAT_LINEAR_Y, 65535}),
    [](const ::testing::TestParamInfo<PngKindCase>& info) { return std::string(info.param.name); });

TEST(PngPicture, DamagedOrForeignFilesAreNamed) {
  Bytes png = png_bytes(16, 16, PNG_FORMAT_RGB, [](int, int, int) { return 9u; });
  // Only the first 40 bytes are kept, so decoding has to fail partway and report the named file.
  EXPECT_THROW(read_png(Bytes(png.begin(), png.begin() + 40), "cut.png"), MakeError);
  try {
    // PNG bytes given where a PCX is expected must throw. FAIL() catches the case where it returns
    // instead.
    read_pcx_file(png, "photo.pcx");
    FAIL();
  } catch (const MakeError& e) {
    EXPECT_NE(std::string(e.what()).find("photo.pcx: this is a PNG picture"), std::string::npos) << e.what();
  }
  EXPECT_THROW(read_png(Bytes(200, 0), "zero.png"), MakeError);
}

// wide.png (800x600) defaults to the 16-colour form and small.png (160x100) to the 256-colour
// form; the third page overrides with picture_form.
TEST(PngPicture, AManifestsPngPicturesBuildUnpackAndBuildBackByteForByte) {
  TempDir dir;
  const auto write = [&](const std::string& name, const Bytes& b) { dir.write(name, std::string(b.begin(), b.end())); };
  write("wide.png", png_bytes(800, 600, PNG_FORMAT_RGB, [](int x, int y, int c) { return unsigned((x * (c + 1) + y) % 256); }));
  // Alpha is 255 everywhere, so no pixel is composited.
  write("small.png", png_bytes(160, 100, PNG_FORMAT_RGBA, [](int x, int y, int c) { return unsigned(c == 3 ? 255 : (x * y + c * 50) % 256); }));
  dir.write("page.txt", "Pictures from PNG.\n");
  dir.write("issue.toml",
            "[[article]]\ntitle = \"Photos\"\npages = [\n"
            "  { source = \"page.txt\", picture = \"wide.png\" },\n"
            "  { source = \"page.txt\", picture = \"small.png\" },\n"
            "  { source = \"page.txt\", picture = \"wide.png\", picture_form = \"320x200x256\" },\n]\n");
  Diagnostics diagnostics;
  const Issue issue = assemble_issue(parse_manifest(toolkit::read_text_file(dir / "issue.toml"), "issue.toml"),
                                     dir.path(), {}, diagnostics);
  ASSERT_EQ(issue.pictures.size(), 3u);
  EXPECT_EQ(issue.pictures[0].kind, PictureKind::k640x480x16);
  EXPECT_EQ(issue.pictures[1].kind, PictureKind::k320x200x256);
  EXPECT_EQ(issue.pictures[2].kind, PictureKind::k320x200x256);
  // One note per converted picture: three pages, three notes.
  ASSERT_EQ(diagnostics.notes().size(), 3u);
  EXPECT_NE(diagnostics.notes()[0].find("800x600 PNG made 640x480 in 16 of 16 colours, mean error"), std::string::npos)
      << diagnostics.notes()[0];

  const std::string first = (dir / "first.exe").string(), second = (dir / "second.exe").string();
  ASSERT_EQ(cmd_build({(dir / "issue.toml").string(), "-o", first}), 0);
  ASSERT_EQ(cmd_unpack({first, "-o", (dir / "out").string()}), 0);
  ASSERT_EQ(cmd_build({(dir / "out/issue.toml").string(), "-o", second}), 0);
  // The second build comes from the unpacked manifest and its files. Equal bytes show that
  // unpacking loses nothing a build depends on.
  EXPECT_EQ(toolkit::read_file(first), toolkit::read_file(second));
}

TEST(PngPicture, ThePictureCommandWritesAPcxAndRefusesAnUnknownForm) {
  TempDir dir;
  // Red ramps as x*4, reaching 252 at x = 63.
  const Bytes png = png_bytes(64, 48, PNG_FORMAT_RGB, [](int x, int, int) { return unsigned(x * 4); });
  dir.write("in.png", std::string(png.begin(), png.end()));
  const std::string out = (dir / "out.pcx").string();
  ASSERT_EQ(cmd_picture({(dir / "in.png").string(), "-o", out}), 0);
  EXPECT_EQ(read_pcx_file(toolkit::read_file(out), out).kind, PictureKind::k320x200x256);
  ASSERT_EQ(cmd_picture({(dir / "in.png").string(), "-o", out, "--form", "640x480x16"}), 0);
  EXPECT_EQ(read_pcx_file(toolkit::read_file(out), out).kind, PictureKind::k640x480x16);
  // An unknown form ends with status 2 rather than 0, and no conversion is expected.
  EXPECT_EQ(cmd_picture({(dir / "in.png").string(), "-o", out, "--form", "800x600"}), 2);
}

}  // namespace
}  // namespace kelvo::make
