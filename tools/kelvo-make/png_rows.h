// A PNG written row by row (8-bit RGB), for images too tall to hold whole:
// a contact sheet of a long issue. Rows go out as they come; nothing but
// the current rows is kept.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>

namespace kelvo::make {

class PngRowWriter {
 public:
  // Creates `path` and writes the header of a width x height RGB image.
  // Throws a ToolError naming `shown_name` when it cannot.
  PngRowWriter(const std::filesystem::path& path, std::string shown_name, int width, int height);
  ~PngRowWriter();
  PngRowWriter(const PngRowWriter&) = delete;
  PngRowWriter& operator=(const PngRowWriter&) = delete;

  int width() const { return width_; }
  // One row of width x 3 bytes, top to bottom.
  void write_row(std::span<const std::uint8_t> rgb);
  // After the last row: ends the image and closes the file; throws when any
  // of it was lost (a full disk), or when rows are missing.
  void finish();

 private:
  [[noreturn]] void fail(const std::string& why);
  void release();

  std::string shown_name_;
  int width_, height_;
  int rows_written_ = 0;
  std::FILE* file_ = nullptr;
  void* png_ = nullptr;   // png_structp
  void* info_ = nullptr;  // png_infop
  std::string error_;     // libpng's last error message
};

}  // namespace kelvo::make
