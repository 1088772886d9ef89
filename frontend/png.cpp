/*
 * Moves frames between PNG files and packed pixels that hold red in bits 16–23, green in 8–15 and
 * blue in 0–7. write_png unpacks each pixel into three bytes and builds row pointers into that
 * buffer for write_rows. read_png has read_rows decode any PNG into 8-bit RGBA, then packs each
 * pixel with alpha FFh. Both helpers hand libpng an error callback that stores the message in the
 * caller's string and jumps back to their setjmp, where the structs are freed and false is
 * returned. The callers turn that false into std::runtime_error.
 */
#include "frontend/png.h"

#include <png.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

namespace kelvo::platform {

namespace {

// Deleter for the File handle, so the FILE is closed on every way out of read_png and write_png,
// throws included.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// libpng reports errors by longjmp by default; we route them into an
// exception-free flag through the error callback's own longjmp, so the
// handling stays inside setjmp frames that own no C++ objects.
[[noreturn]] void png_error_fn(png_structp png, png_const_charp message) {
  // The error pointer is the caller's std::string, given at struct creation.
  auto* text = static_cast<std::string*>(png_get_error_ptr(png));
  if (text) *text = message;
  png_longjmp(png, 1);
}
// Warnings are dropped; only errors stop a read or write.
void png_warning_fn(png_structp, png_const_charp) {}

bool write_rows(std::FILE* f, const Frame& frame, std::vector<png_bytep>& rows, std::string& error) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, png_error_fn, png_warning_fn);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  // setjmp returns nonzero when png_error_fn jumps back here; the message is already in `error`. A
  // null info struct takes the same cleanup path.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, f);
  // Only the frame's size is read here; the pixels come from `rows`, three bytes each, which must
  // outlive png_write_image.
  png_set_IHDR(png, info, png_uint_32(frame.width), png_uint_32(frame.height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool read_rows(std::FILE* f, Frame& frame, std::vector<std::uint8_t>& rgba, std::string& error) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, png_error_fn, png_warning_fn);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  // Everything becomes 8-bit RGBA.
  png_set_expand(png);
  // After expand, which turns palette and low-bit grey into 8-bit samples and tRNS into alpha,
  // 16-bit samples are cut to 8 bits.
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  // Adds an FFh alpha byte after RGB only where the image has no alpha, so every pixel ends up
  // four bytes.
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  // With interlace handling, png_read_image returns whole rows; png_read_update_info must come
  // after all transforms so rowbytes reflects them.
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  // Rows of exactly w*4 bytes let the packing loop assume RGBA. The 16384 cap bounds the buffer at
  // 16384*16384*4 = 1 GiB and keeps w and h within int.
  if (w == 0 || h == 0 || w > 16384 || h > 16384 || png_get_rowbytes(png, info) != std::size_t(w) * 4) {
    error = "unsupported image size or layout";
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  // A 640x480 image takes 640*480*4 = 1,228,800 bytes.
  rgba.resize(std::size_t(w) * h * 4);
  std::vector<png_bytep> rows(h);
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = rgba.data() + std::size_t(y) * w * 4;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  // The frame's size is set only after a full read.
  frame.width = int(w);
  frame.height = int(h);
  return true;
}

}  // namespace

void write_png(const std::string& path, const Frame& frame) {
  // An empty frame, or one whose pixel count is not width*height, is refused before any file is
  // created.
  if (frame.width <= 0 || frame.height <= 0 ||
      frame.pixels.size() != std::size_t(frame.width) * std::size_t(frame.height))
    throw std::runtime_error("write_png: the frame's size and pixels disagree");
  std::vector<std::uint8_t> rgb(frame.pixels.size() * 3);
  for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
    // 0x00123456 gives the bytes 12h, 34h, 56h; the top byte is ignored.
    rgb[i * 3 + 0] = std::uint8_t(frame.pixels[i] >> 16);
    rgb[i * 3 + 1] = std::uint8_t(frame.pixels[i] >> 8);
    rgb[i * 3 + 2] = std::uint8_t(frame.pixels[i]);
  }
  std::vector<png_bytep> rows(std::size_t(frame.height));
  for (int y = 0; y < frame.height; ++y)
    rows[std::size_t(y)] = rgb.data() + std::size_t(y) * std::size_t(frame.width) * 3;
  File f(std::fopen(path.c_str(), "wb"));
  if (!f) throw std::runtime_error("cannot create " + path);
  std::string error;
  if (!write_rows(f.get(), frame, rows, error))
    throw std::runtime_error("cannot write " + path + ": " + error);
  // The flush makes a full disk or write error show up as an exception here.
  if (std::fflush(f.get()) != 0) throw std::runtime_error("cannot write " + path);
}

Frame read_png(const std::string& path) {
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) throw std::runtime_error("cannot open " + path);
  Frame frame;
  std::vector<std::uint8_t> rgba;
  std::string error;
  if (!read_rows(f.get(), frame, rgba, error)) throw std::runtime_error("cannot read " + path + ": " + error);
  // Bytes 12h 34h 56h 80h pack to FF123456h; the file's alpha is discarded.
  frame.pixels.resize(rgba.size() / 4);
  for (std::size_t i = 0; i < frame.pixels.size(); ++i)
    frame.pixels[i] = 0xFF000000u | std::uint32_t(rgba[i * 4]) << 16 | std::uint32_t(rgba[i * 4 + 1]) << 8 |
                      rgba[i * 4 + 2];
  return frame;
}

}  // namespace kelvo::platform
