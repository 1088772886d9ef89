/*
 * Writes an 8-bit RGB PNG a row at a time through libpng, wrapping each libpng call so its errors
 * come back as false instead of jumping away. The constructor opens the file, creates the write
 * and info structs with on_png_error storing messages in error_, and writes the header. write_row
 * must then be called exactly height times with width x 3 bytes, and finish ends the image,
 * flushes and closes the file. Each failure throws a MakeError naming shown_name_, and release
 * frees whatever libpng structs and file exist.
 */
#include "tools/kelvo-make/png_rows.h"

#include <png.h>

#include <cerrno>
#include <cstring>

#include "tools/kelvo-make/diagnostics.h"

namespace kelvo::make {
namespace {

// libpng reports errors by longjmp: the callback keeps the message and jumps
// back into the setjmp frame of the one call that failed. Those frames own
// no C++ objects, so nothing is skipped that needed destroying.
[[noreturn]] void on_png_error(png_structp png, png_const_charp message) {
  // error_ was registered as the error pointer, so the message reaches the writer for fail() to
  // report.
  auto* text = static_cast<std::string*>(png_get_error_ptr(png));
  if (text) text->assign(message);
  png_longjmp(png, 1);
}
// Warnings are dropped; only errors stop the writing.
void on_png_warning(png_structp, png_const_charp) {}

bool begin_image(png_structp png, png_infop info, std::FILE* file, int width, int height) {
  // setjmp returns nonzero when on_png_error jumps back, so any libpng error inside this function
  // returns false.
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  return true;
}

bool put_row(png_structp png, const std::uint8_t* row) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_write_row(png, row);
  return true;
}

bool end_image(png_structp png) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

PngRowWriter::PngRowWriter(const std::filesystem::path& path, std::string shown_name, int width, int height)
    : shown_name_(std::move(shown_name)), width_(width), height_(height) {
  // Sizes outside 1 to 1,000,000 on either side are refused before any file is created.
  if (width < 1 || height < 1 || width > 1'000'000 || height > 1'000'000)
    fail("cannot be " + std::to_string(width) + "x" + std::to_string(height) + " pixels");
  try {
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) fail(std::string("cannot be created: ") + std::strerror(errno));
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error_, on_png_error, on_png_warning);
    if (!png) fail("no memory for the PNG writer");
    png_ = png;
    png_infop info = png_create_info_struct(png);
    if (!info) fail("no memory for the PNG writer");
    info_ = info;
    if (!begin_image(png, info, file_, width, height)) fail(error_);
  } catch (...) {
    release();  // the destructor does not run for an object never made
    throw;
  }
}

PngRowWriter::~PngRowWriter() { release(); }

void PngRowWriter::release() {
  if (png_) {
    auto png = static_cast<png_structp>(png_);
    auto info = static_cast<png_infop>(info_);
    png_destroy_write_struct(&png, info ? &info : nullptr);
    // Cleared so that a second release, from the destructor, does nothing.
    png_ = info_ = nullptr;
  }
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

void PngRowWriter::fail(const std::string& why) { throw MakeError(SourcePos{shown_name_}, why); }

void PngRowWriter::write_row(std::span<const std::uint8_t> rgb) {
  if (rgb.size() != std::size_t(width_) * 3 || rows_written_ >= height_)
    throw std::logic_error("PngRowWriter: a row of the wrong size, or one too many");
  if (!put_row(static_cast<png_structp>(png_), rgb.data())) fail(error_);
  // libpng writes through stdio, so a failed write shows up as the stream's error flag.
  if (std::ferror(file_)) fail(std::string("cannot be written: ") + std::strerror(errno));
  ++rows_written_;
}

void PngRowWriter::finish() {
  if (rows_written_ != height_) throw std::logic_error("PngRowWriter: the image has rows missing");
  if (!end_image(static_cast<png_structp>(png_))) fail(error_);
  // errno is cleared so a value left over from earlier is not reported; the flush's error is kept
  // over any from fclose.
  errno = 0;
  bool written = std::fflush(file_) == 0 && !std::ferror(file_);
  int error = errno;
  if (std::fclose(file_) != 0) {
    written = false;
    if (error == 0) error = errno;
  }
  // Cleared before any throw, so release does not close the file again.
  file_ = nullptr;
  // Falls back to EIO when the failure set no errno.
  if (!written) fail(std::string("cannot be written: ") + std::strerror(error != 0 ? error : EIO));
}

}  // namespace kelvo::make
