/*
 * Turns a PNG into one of the reader's two picture kinds, and a picture back into the pixels it
 * shows. read_png decodes the PNG into an RgbImage. picture_from_image fits that image with
 * fit_image, which scales it through the two-pass resample built from make_taps and centres it on
 * black. It then quantises the result with libimagequant and packs the indices, either into four
 * bit planes with the palette in header_extras, or one byte per pixel with palette256.
 * picture_pixels rebuilds the shown RGB from that picture through as_dac_shows, and
 * picture_from_image compares this against the fitted image to report the mean error.
 */
#include "tools/kelvo-make/png_picture.h"

#include <libimagequant.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "formats/pcx_format.h"

namespace kelvo::make {
namespace {

// Larger sources are refused before libpng allocates for them: 64 megapixels.
constexpr std::uint64_t kMaxSourcePixels = 64ull << 20;

// One pass of a separable resampling: `count` outputs from `source_count`
// inputs along one axis, each a weighted sum under a triangle of half-width
// max(1, scale), centred where the output pixel's centre falls.
struct Taps {
  // For each output, the index of the first source pixel it reads; its weights apply to first[o],
  // first[o] + 1 and onward.
  std::vector<int> first;
  // One weight list per output, normalised to sum to 1; the fallback case holds a single weight of
  // 1.
  std::vector<std::vector<float>> weights;
};

Taps make_taps(int source_count, int count) {
  Taps taps;
  const double scale = double(source_count) / count;
  const double radius = std::max(1.0, scale);
  for (int o = 0; o < count; ++o) {
    // Maps the output pixel's centre into source coordinates, where source pixel i is centred at
    // i; with scale 2, output 0 lands at 0.5, between source pixels 0 and 1.
    const double centre = (o + 0.5) * scale - 0.5;
    // lo is the first integer strictly above centre - radius and hi the last strictly below centre
    // + radius, so taps of zero weight are skipped; both are clamped to the source. For 640 to 320
    // (scale 2, radius 2), output 0 has centre 0.5, lo 0 and hi 2, with weights 0.75, 0.75 and
    // 0.25.
    const int lo = std::max(0, int(std::floor(centre - radius)) + 1);
    const int hi = std::min(source_count - 1, int(std::ceil(centre + radius)) - 1);
    std::vector<float> w;
    double sum = 0;
    for (int i = lo; i <= hi; ++i) {
      const double weight = std::max(0.0, 1.0 - std::abs(i - centre) / radius);
      w.push_back(float(weight));
      sum += weight;
    }
    // When no source pixel gets a positive weight, the output copies the source pixel nearest its
    // centre.
    if (w.empty() || sum <= 0) {  // a source of one pixel: take it
      taps.first.push_back(std::clamp(int(std::lround(centre)), 0, source_count - 1));
      taps.weights.push_back({1.0f});
      continue;
    }
    // Dividing by the sum keeps a flat colour flat where the triangle is cut off at an image edge;
    // the example's 0.75, 0.75 and 0.25 become about 0.43, 0.43 and 0.14.
    for (float& x : w) x = float(x / sum);
    taps.first.push_back(lo);
    taps.weights.push_back(std::move(w));
  }
  return taps;
}

// Filters along rows first, into the float buffer `wide` (source height by new width), then down
// its columns. Floats carry precision between the passes, and only the final value is rounded and
// clamped to 0-255.
RgbImage resample(const RgbImage& in, int width, int height) {
  const Taps across = make_taps(in.width, width);
  const Taps down = make_taps(in.height, height);
  std::vector<float> wide(std::size_t(in.height) * std::size_t(width) * 3);
  for (int y = 0; y < in.height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) {
        float v = 0;
        const auto& w = across.weights[std::size_t(x)];
        for (std::size_t k = 0; k < w.size(); ++k)
          v += w[k] * in.rgb[(std::size_t(y) * std::size_t(in.width) + std::size_t(across.first[std::size_t(x)]) + k) * 3 + std::size_t(c)];
        wide[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3 + std::size_t(c)] = v;
      }
  RgbImage out{width, height, std::vector<std::uint8_t>(std::size_t(width) * std::size_t(height) * 3)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) {
        float v = 0;
        const auto& w = down.weights[std::size_t(y)];
        for (std::size_t k = 0; k < w.size(); ++k)
          v += w[k] * wide[((std::size_t(down.first[std::size_t(y)]) + k) * std::size_t(width) + std::size_t(x)) * 3 + std::size_t(c)];
        out.rgb[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3 + std::size_t(c)] =
            std::uint8_t(std::clamp(std::lround(v), 0l, 255l));
      }
  return out;
}

// The DAC keeps 6 bits; the reader shifts the PCX palette's 8 bits right by 2.
std::uint8_t as_dac_shows(std::uint8_t v) {
  // Keeps the top six bits and copies their top two into the low two, so 6-bit 0 gives 0 and 63
  // gives 255; for 200, six is 50, giving 200 | 3 = 203.
  const unsigned six = v >> 2;
  return std::uint8_t((six << 2) | (six >> 4));
}

// Lets unique_ptr destroy each libimagequant object with its matching call, so a throw in
// picture_from_image frees what was made so far.
struct LiqDeleter {
  void operator()(liq_attr* p) const { liq_attr_destroy(p); }
  void operator()(liq_image* p) const { liq_image_destroy(p); }
  void operator()(liq_result* p) const { liq_result_destroy(p); }
};

}  // namespace

bool looks_like_png(std::span<const std::uint8_t> data) {
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  // Data shorter than the signature is refused before comparing.
  return data.size() >= 8 && std::equal(std::begin(kSignature), std::end(kSignature), data.begin());
}

RgbImage read_png(std::span<const std::uint8_t> data, const std::string& file) {
  const SourcePos where{file};
  if (!looks_like_png(data)) throw MakeError(where, "not a PNG picture: no PNG signature");
  png_image image;
  // libpng's simplified API needs a zeroed png_image with its version set before begin_read.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data.data(), data.size()))
    throw MakeError(where, std::string("the PNG cannot be read: ") + image.message);
  // Checked before the pixel buffer is sized; the product is taken in 64 bits so it cannot
  // overflow.
  if (image.width == 0 || image.height == 0 || std::uint64_t(image.width) * image.height > kMaxSourcePixels) {
    png_image_free(&image);
    throw MakeError(where, "the PNG is " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                               "; at most 64 megapixels are taken");
  }
  // Asking for RGB makes libpng convert any colour type and depth to 8-bit RGB and compose alpha
  // on the background given to finish_read.
  image.format = PNG_FORMAT_RGB;  // alpha composed on the background below
  RgbImage out{int(image.width), int(image.height), std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
  png_color black{0, 0, 0};
  // A row stride of 0 packs rows end to end, as RgbImage holds them; no colour map is wanted.
  if (!png_image_finish_read(&image, &black, out.rgb.data(), 0, nullptr)) {
    // The message is copied first so it can still be reported after png_image_free.
    const std::string message = image.message;
    png_image_free(&image);
    throw MakeError(where, "the PNG cannot be decoded: " + message);
  }
  return out;
}

std::optional<PictureKind> picture_form_from_text(std::string_view text) {
  if (text == "640x480x16") return PictureKind::k640x480x16;
  if (text == "320x200x256") return PictureKind::k320x200x256;
  return std::nullopt;
}

std::string picture_conversion_text(const RgbImage& source, const PictureConversion& conversion) {
  char error[32];
  // Two decimals, so 3.14159 prints as 3.14; the buffer is ample for any value from 0 to 255.
  std::snprintf(error, sizeof error, "%.2f", conversion.mean_error);
  const Picture& p = conversion.picture;
  return std::to_string(source.width) + "x" + std::to_string(source.height) + " PNG made " +
         std::to_string(p.width()) + "x" + std::to_string(p.height()) + " in " + std::to_string(conversion.colours_used) +
         " of " + std::to_string(p.colours()) + " colours, mean error " + error + " of 255 per channel";
}

PictureKind default_form(const RgbImage& image) {
  // A source exactly 320 wide stays 256 colours; 321 or wider becomes 640x480x16.
  return image.width > 320 ? PictureKind::k640x480x16 : PictureKind::k320x200x256;
}

RgbImage fit_image(const RgbImage& image, int width, int height) {
  // An image already the target size is returned as a copy, without resampling.
  if (image.width == width && image.height == height) return image;
  // Keep the aspect: the larger of the two scales that fit decides.
  const double scale = std::min(double(width) / image.width, double(height) / image.height);
  // For 1000x500 into 640x480, scale is min(0.64, 0.96) = 0.64, so w = 640 and h = 320, leaving
  // top = 80 and left = 0.
  const int w = std::clamp(int(std::lround(image.width * scale)), 1, width);
  const int h = std::clamp(int(std::lround(image.height * scale)), 1, height);
  const RgbImage scaled = resample(image, w, h);
  // The canvas starts black, so the bands the aspect leaves stay black; the halving below puts any
  // odd leftover pixel on the right or bottom.
  RgbImage out{width, height, std::vector<std::uint8_t>(std::size_t(width) * std::size_t(height) * 3, 0)};
  const int left = (width - w) / 2, top = (height - h) / 2;
  for (int y = 0; y < h; ++y)
    std::copy_n(scaled.rgb.begin() + std::ptrdiff_t(std::size_t(y) * std::size_t(w) * 3), std::size_t(w) * 3,
                out.rgb.begin() + std::ptrdiff_t((std::size_t(y + top) * std::size_t(width) + std::size_t(left)) * 3));
  return out;
}

// In 16 colours, a pixel's index takes one bit from each of its row's four plane lines, plane 0 as
// bit 0, with the leftmost pixel in a byte's top bit; x = 10 reads byte 1, bit 5. The colour then
// comes from the 16-colour palette inside header_extras, offset by where header_extras starts in
// the header. In 256 colours the line byte indexes palette256 directly.
RgbImage picture_pixels(const Picture& picture) {
  const int width = picture.width(), height = picture.height();
  RgbImage out{width, height, std::vector<std::uint8_t>(std::size_t(width) * std::size_t(height) * 3)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      unsigned index = 0;
      const std::uint8_t* rgb = nullptr;
      if (picture.kind == PictureKind::k640x480x16) {
        for (unsigned plane = 0; plane < 4; ++plane) {
          const std::uint8_t byte = picture.lines[(std::size_t(y) * 4 + plane) * 80 + std::size_t(x) / 8];
          index |= unsigned((byte >> (7 - x % 8)) & 1) << plane;
        }
        rgb = &picture.header_extras[pcx_format::header::kPalette16 - pcx_format::header::kExtras + index * 3];
      } else {
        index = picture.lines[std::size_t(y) * 320 + std::size_t(x)];
        rgb = &picture.palette256[index * 3];
      }
      for (int c = 0; c < 3; ++c)
        out.rgb[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3 + std::size_t(c)] = as_dac_shows(rgb[c]);
    }
  return out;
}

PictureConversion picture_from_image(const RgbImage& source, PictureKind kind) {
  PictureConversion result;
  Picture& picture = result.picture;
  picture.kind = kind;
  const RgbImage fitted = fit_image(source, picture.width(), picture.height());
  const int colours = picture.colours();

  // libimagequant takes RGBA, so each pixel gets an opaque alpha of 255.
  std::vector<std::uint8_t> rgba(std::size_t(fitted.width) * std::size_t(fitted.height) * 4);
  for (std::size_t i = 0, n = std::size_t(fitted.width) * std::size_t(fitted.height); i < n; ++i) {
    std::copy_n(fitted.rgb.begin() + std::ptrdiff_t(i * 3), 3, rgba.begin() + std::ptrdiff_t(i * 4));
    rgba[i * 4 + 3] = 255;
  }
  std::unique_ptr<liq_attr, LiqDeleter> attr(liq_attr_create());
  if (!attr) throw std::runtime_error("libimagequant could not start");
  liq_set_max_colors(attr.get(), colours);
  liq_set_min_posterization(attr.get(), 2);  // the DAC keeps 6 of 8 bits
  liq_set_speed(attr.get(), 3);
  std::unique_ptr<liq_image, LiqDeleter> image(
      liq_image_create_rgba(attr.get(), rgba.data(), fitted.width, fitted.height, 0));
  if (!image) throw std::runtime_error("libimagequant refused the image");
  liq_result* raw = nullptr;
  // The result is owned by unique_ptr only after quantising succeeds.
  if (liq_image_quantize(image.get(), attr.get(), &raw) != LIQ_OK) throw std::runtime_error("libimagequant failed");
  std::unique_ptr<liq_result, LiqDeleter> quantised(raw);
  liq_set_dithering_level(quantised.get(), 1.0f);  // Floyd-Steinberg error diffusion
  std::vector<std::uint8_t> indices(std::size_t(fitted.width) * std::size_t(fitted.height));
  if (liq_write_remapped_image(quantised.get(), image.get(), indices.data(), indices.size()) != LIQ_OK)
    throw std::runtime_error("libimagequant could not map the image");
  const liq_palette* palette = liq_get_palette(quantised.get());
  // The palette's actual size, which can be below the kind's limit; picture_conversion_text
  // reports it.
  result.colours_used = int(palette->count);

  if (kind == PictureKind::k640x480x16) {
    constexpr std::size_t kPaletteAt = pcx_format::header::kPalette16 - pcx_format::header::kExtras;
    // With fewer than 16 entries, the remaining palette slots stay zero.
    for (unsigned i = 0; i < palette->count && i < 16; ++i) {
      picture.header_extras[kPaletteAt + i * 3] = palette->entries[i].r;
      picture.header_extras[kPaletteAt + i * 3 + 1] = palette->entries[i].g;
      picture.header_extras[kPaletteAt + i * 3 + 2] = palette->entries[i].b;
    }
    // Lines start zeroed so only set bits need writing. Row y, plane p sits at (y * 4 + p) * 80;
    // index 5 at x = 9 sets 0x40 in byte 1 of planes 0 and 2.
    picture.lines.assign(480 * 4 * 80, 0);
    for (std::size_t y = 0; y < 480; ++y)
      for (std::size_t x = 0; x < 640; ++x) {
        const std::uint8_t index = indices[y * 640 + x];
        for (std::size_t plane = 0; plane < 4; ++plane)
          if (index & (1u << plane)) picture.lines[(y * 4 + plane) * 80 + x / 8] |= std::uint8_t(0x80 >> (x % 8));
      }
  } else {
    for (unsigned i = 0; i < palette->count; ++i) {
      picture.palette256[i * 3] = palette->entries[i].r;
      picture.palette256[i * 3 + 1] = palette->entries[i].g;
      picture.palette256[i * 3 + 2] = palette->entries[i].b;
    }
    // The indices are already one byte per pixel in row order, exactly 200 lines of 320.
    picture.lines = std::move(indices);
  }

  // The error is measured on what the reader would show, with each component cut to 6 bits,
  // against the fitted image including its black bands.
  const RgbImage shown = picture_pixels(picture);
  double total = 0;
  for (std::size_t i = 0; i < shown.rgb.size(); ++i) total += std::abs(int(shown.rgb[i]) - int(fitted.rgb[i]));
  result.mean_error = total / double(shown.rgb.size());
  return result;
}

}  // namespace kelvo::make
