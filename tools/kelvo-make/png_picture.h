// Pictures from PNG: any size, colour type and bit depth libpng reads, fitted
// to one of the two forms the reader shows (640x480 in 16 colours or 320x200
// in 256), scaled with a triangle filter whose width follows the scale (so
// shrinking averages instead of dropping pixels), and quantised by
// libimagequant to an optimal palette with error diffusion.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/kelvo-make/pcx.h"

namespace kelvo::make {

// True when the bytes begin with PNG's 8-byte signature.
bool looks_like_png(std::span<const std::uint8_t> data);

// An image of 8-bit RGB pixels, row by row.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // width x height x 3
};

// Decodes a PNG; transparency is laid on black, 16-bit channels are rounded.
// Errors name `file`.
RgbImage read_png(std::span<const std::uint8_t> data, const std::string& file);

// The form a PNG becomes: the reader's default is 640x480x16 for images
// wider than 320 pixels, else 320x200x256.
PictureKind default_form(const RgbImage& image);

// `image` scaled to fit width x height with its aspect kept, centred on black.
RgbImage fit_image(const RgbImage& image, int width, int height);

struct PictureConversion {
  Picture picture;
  double mean_error = 0;  // mean absolute difference per channel (0-255) against the fitted source
  int colours_used = 0;
};

// Fits and quantises `image` into a picture of `kind`.
PictureConversion picture_from_image(const RgbImage& image, PictureKind kind);

// "640x480x16" or "320x200x256"; nothing for any other text.
std::optional<PictureKind> picture_form_from_text(std::string_view text);

// One line on a conversion: the source's size, the form, the colours and the
// mean error.
std::string picture_conversion_text(const RgbImage& source, const PictureConversion& conversion);

// The RGB pixels a picture shows, with its palette as the reader's DAC holds
// it (6 bits per component, widened back to 8).
RgbImage picture_pixels(const Picture& picture);

}  // namespace kelvo::make
