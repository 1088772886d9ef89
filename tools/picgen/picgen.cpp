// kelvo-picgen: draws the sample issue's pictures with our own code and
// writes them as PCX files into the directory given on the command line:
//   fractal.pcx  the Mandelbrot set, 320 x 200 in 256 colours
//   plasma.pcx   a sine plasma, 320 x 200 in 256 colours
//   harbour.pcx  a harbour at night, 640 x 480 in 16 colours
// Everything is computed from fixed formulas, so every build draws the same
// bytes.
#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "tools/kelvo-make/pcx.h"
#include "tools/toolkit/files.h"
#include "tools/toolkit/options.h"

namespace {

using kelvo::make::Picture;
using kelvo::make::PictureKind;

constexpr double kPi = 3.14159265358979323846;

struct Rgb {
  int r, g, b;
};

// Header resolution fields (72 dpi); the palette goes in behind them.
void set_resolution(Picture& p) {
  p.header_extras[0] = 72;
  p.header_extras[2] = 72;
}

Picture chunky_picture(const std::vector<std::uint8_t>& pixels, const std::array<Rgb, 256>& palette) {
  Picture p;
  p.kind = PictureKind::k320x200x256;
  set_resolution(p);
  p.lines = pixels;
  for (int i = 0; i < 256; ++i) {
    p.palette256[3 * i] = static_cast<std::uint8_t>(palette[i].r);
    p.palette256[3 * i + 1] = static_cast<std::uint8_t>(palette[i].g);
    p.palette256[3 * i + 2] = static_cast<std::uint8_t>(palette[i].b);
  }
  return p;
}

Picture fractal() {
  constexpr int kW = 320, kH = 200, kMaxIter = 254;
  std::vector<std::uint8_t> pixels(kW * kH);
  // VGA's 320 x 200 pixels are 1.2 times taller than wide on a 4:3 screen.
  const double x0 = -2.25, x1 = 0.75, span_y = (x1 - x0) * kH / kW * 1.2;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const double cr = x0 + (x1 - x0) * (x + 0.5) / kW;
      const double ci = -span_y / 2 + span_y * (y + 0.5) / kH;
      double zr = 0, zi = 0;
      int n = 0;
      while (n < kMaxIter && zr * zr + zi * zi <= 4.0) {
        const double t = zr * zr - zi * zi + cr;
        zi = 2 * zr * zi + ci;
        zr = t;
        ++n;
      }
      pixels[y * kW + x] = static_cast<std::uint8_t>(n == kMaxIter ? 0 : 1 + (n * 5) % 255);
    }
  }
  std::array<Rgb, 256> palette{};
  for (int i = 1; i < 256; ++i) {
    // Few iterations (far from the set) stay dark; the rim of the set glows.
    const double t = (i - 1) / 254.0;
    const double light = 0.15 + 0.85 * std::min(1.0, t * 3.0);
    palette[i] = {static_cast<int>(255 * light * std::pow(std::sin(kPi * (t + 0.1)), 2)),
                  static_cast<int>(255 * light * std::pow(std::sin(kPi * (t + 0.45)), 2)),
                  static_cast<int>(255 * light * std::pow(std::sin(kPi * (t + 0.75)), 2))};
  }
  return chunky_picture(pixels, palette);
}

Picture plasma() {
  constexpr int kW = 320, kH = 200;
  std::vector<std::uint8_t> pixels(kW * kH);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const double v = std::sin(x / 16.0) + std::sin(y / 11.0) + std::sin((x + y) / 23.0) +
                       std::sin(std::sqrt(double((x - 160) * (x - 160) + (y - 100) * (y - 100))) / 9.0);
      pixels[y * kW + x] = static_cast<std::uint8_t>(static_cast<int>((v + 4.0) * 32.0) & 0xFF);
    }
  }
  std::array<Rgb, 256> palette{};
  for (int i = 0; i < 256; ++i) {
    const double a = 2 * kPi * i / 256.0;
    palette[i] = {static_cast<int>(127.5 + 127.5 * std::sin(a)),
                  static_cast<int>(127.5 + 127.5 * std::sin(a + 2 * kPi / 3) * 0.6),
                  static_cast<int>(127.5 + 127.5 * std::sin(a + 4 * kPi / 3))};
  }
  return chunky_picture(pixels, palette);
}

// A harbour at night in the 16 colours of mode 12h.
Picture harbour() {
  constexpr int kW = 640, kH = 480, kHorizon = 300;
  enum : std::uint8_t {
    kBlack, kNight, kDusk, kSkyLow, kSea, kSeaLight, kHill, kStone,
    kStar, kMoon, kMoonGlow, kBeam, kLamp, kRoof, kWindow, kWhite
  };
  const std::array<Rgb, 16> palette = {{{0, 0, 0},       {8, 12, 40},    {20, 28, 72},   {52, 44, 96},
                                        {8, 24, 56},     {40, 72, 120},  {12, 20, 16},   {96, 96, 104},
                                        {200, 200, 220}, {248, 240, 200}, {140, 132, 120}, {252, 236, 140},
                                        {252, 180, 60},  {120, 40, 32},  {252, 220, 120}, {255, 255, 255}}};
  std::vector<std::uint8_t> img(kW * kH, kNight);
  const auto at = [&](int x, int y) -> std::uint8_t& { return img[y * kW + x]; };
  const auto ordered = [](int x, int y) {  // 4x4 Bayer threshold 0..15
    static constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    return kBayer[y & 3][x & 3];
  };
  // Sky: night blue, dithered towards dusk and a violet glow at the horizon.
  for (int y = 0; y < kHorizon; ++y) {
    const int level = y * 32 / kHorizon;  // 0..31
    for (int x = 0; x < kW; ++x) {
      std::uint8_t c = kNight;
      if (level >= 16) c = (level - 16) > ordered(x, y) ? kSkyLow : kDusk;
      else c = level > ordered(x, y) ? kDusk : kNight;
      at(x, y) = c;
    }
  }
  // Stars from a fixed linear congruential sequence.
  std::uint32_t seed = 1994;
  for (int i = 0; i < 180; ++i) {
    seed = seed * 1103515245u + 12345u;
    const int x = static_cast<int>((seed >> 8) % kW);
    seed = seed * 1103515245u + 12345u;
    const int y = static_cast<int>((seed >> 8) % (kHorizon - 60));
    at(x, y) = (i % 9 == 0) ? kWhite : kStar;
  }
  // The moon with a soft rim.
  const int mx = 470, my = 90;
  for (int y = my - 40; y <= my + 40; ++y)
    for (int x = mx - 40; x <= mx + 40; ++x) {
      const int d2 = (x - mx) * (x - mx) + (y - my) * (y - my);
      if (d2 <= 32 * 32) at(x, y) = (d2 > 28 * 28 && ordered(x, y) > 6) ? kMoonGlow : kMoon;
      else if (d2 <= 38 * 38 && ordered(x, y) > 11) at(x, y) = kMoonGlow;
    }
  // Hills behind the harbour.
  for (int x = 0; x < kW; ++x) {
    const int top = kHorizon - 40 + static_cast<int>(18 * std::sin(x / 70.0) + 10 * std::sin(x / 23.0 + 1.0));
    for (int y = std::max(0, top); y < kHorizon; ++y) at(x, y) = kHill;
  }
  // Sea: dark water with ripples and the moon's path on it.
  for (int y = kHorizon; y < kH; ++y) {
    const int depth = y - kHorizon;
    for (int x = 0; x < kW; ++x) {
      const double ripple = std::sin(x / (6.0 + depth / 20.0) + depth * 0.9);
      std::uint8_t c = kSea;
      const int half_path = 10 + depth / 3;
      if (std::abs(x - mx) < half_path && ripple > 0.3) c = (ripple > 0.8) ? kMoon : kSeaLight;
      else if (ripple > 0.93 && ordered(x, y) > 8) c = kSeaLight;
      at(x, y) = c;
    }
  }
  // The quay: a stone wall with a house and lit windows.
  for (int y = 330; y < kH; ++y)
    for (int x = 0; x < 250 - (y - 330) / 3; ++x) at(x, y) = ((x / 16 + y / 8) % 2 == 0 && y % 8 == 0) ? kBlack : kStone;
  for (int y = 250; y < 330; ++y)
    for (int x = 40; x < 190; ++x) at(x, y) = kBlack;
  for (int y = 215; y < 250; ++y)
    for (int x = 40 + (250 - y); x < 190 - (250 - y); ++x) at(x, y) = kRoof;
  for (int w = 0; w < 4; ++w)
    for (int y = 270; y < 296; ++y)
      for (int x = 56 + w * 34; x < 76 + w * 34; ++x) at(x, y) = (w == 2 && y > 283) ? kBlack : kWindow;
  for (int y = 292; y < 330; ++y)
    for (int x = 206; x < 210; ++x) at(x, y) = kStone;
  for (int y = 284; y < 292; ++y)
    for (int x = 202; x < 214; ++x) at(x, y) = kLamp;
  // The lighthouse on the point, with its beam across the sky.
  const int lx = 580, ltop = 170, lbase = 310;
  for (int y = ltop; y < lbase; ++y) {
    const int half = 10 + (y - ltop) / 10;
    for (int x = lx - half; x <= lx + half; ++x) at(x, y) = ((y - ltop) / 20 % 2 == 0) ? kWhite : kRoof;
  }
  for (int y = ltop - 18; y < ltop; ++y)
    for (int x = lx - 9; x <= lx + 9; ++x) at(x, y) = kLamp;
  for (int x = 200; x < lx - 9; ++x) {
    const double spread = (lx - x) * 0.09;
    for (int y = static_cast<int>(ltop - 9 - spread - (lx - x) * 0.12); y < ltop - 9 + spread - (lx - x) * 0.12; ++y)
      if (y >= 0 && at(x, y) != kMoon && ordered(x, y) > (lx - x) / 30) at(x, y) = kBeam;
  }
  // A boat with a sail on the moon's path.
  for (int y = 360; y < 372; ++y)
    for (int x = 420 - (372 - y); x < 500 + (372 - y); ++x) at(x, y) = kBlack;
  for (int y = 300; y < 360; ++y)
    for (int x = 462; x < 462 + (y - 300) * 3 / 4; ++x) at(x, y) = kWhite;

  Picture p;
  p.kind = PictureKind::k640x480x16;
  set_resolution(p);
  for (int i = 0; i < 16; ++i) {
    p.header_extras[4 + 3 * i] = static_cast<std::uint8_t>(palette[i].r);
    p.header_extras[4 + 3 * i + 1] = static_cast<std::uint8_t>(palette[i].g);
    p.header_extras[4 + 3 * i + 2] = static_cast<std::uint8_t>(palette[i].b);
  }
  p.lines.assign(kH * 4 * 80, 0);
  for (int y = 0; y < kH; ++y)
    for (int plane = 0; plane < 4; ++plane)
      for (int x = 0; x < kW; ++x)
        if ((at(x, y) >> plane) & 1) p.lines[(y * 4 + plane) * 80 + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  const kelvo::toolkit::CommandSpec spec{
      .program = "kelvo-picgen",
      .operands = "DIR",
      .min_operands = 1,
      .max_operands = 1,
      .about = "Draws the sample issue's pictures into DIR (made when missing): fractal.pcx,\n"
               "plasma.pcx and harbour.pcx, the same bytes on every build.\n"};
  const std::vector<std::string> args(argv + 1, argv + argc);
  const auto line = kelvo::toolkit::read_command_line(spec, args, std::cout, std::cerr);
  if (line.exit_status) return *line.exit_status;
  const std::filesystem::path dir = line.args.operands[0];
  try {
    std::filesystem::create_directories(dir);
    kelvo::toolkit::write_file(dir / "fractal.pcx", kelvo::make::write_pcx(fractal()));
    kelvo::toolkit::write_file(dir / "plasma.pcx", kelvo::make::write_pcx(plasma()));
    kelvo::toolkit::write_file(dir / "harbour.pcx", kelvo::make::write_pcx(harbour()));
  } catch (const std::exception& e) {
    std::cerr << "kelvo-picgen: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
