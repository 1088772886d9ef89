// The contact sheet of kelvo-make preview --sheet: every page as a
// thumbnail, in reading order, four to a row.
//
// Layout, in pixels: a margin of 8 around the sheet and between cells; each
// cell is the page's name ("a02-p03", as unpack names pages) in the ROM's
// 8x16 font, light grey on the sheet's dark grey, then 4 pixels, then the
// thumbnail: the reader's 640x480 frame at half size, each pixel the mean of
// a 2x2 block (rounded half up). A sheet of n pages is min(n, 4) cells wide
// and ceil(n / 4) rows tall. Rows go to the PNG as soon as they are full, so
// a long issue's sheet never has to be held whole.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/vga/frame.h"
#include "tools/kelvo-make/png_rows.h"

namespace kelvo::make {

struct SheetLayout {
  static constexpr int kColumns = 4;
  static constexpr int kMargin = 8;
  static constexpr int kPageWidth = 640, kPageHeight = 480;
  static constexpr int kThumbWidth = kPageWidth / 2, kThumbHeight = kPageHeight / 2;
  static constexpr int kLabelHeight = 16, kLabelGap = 4;
  static constexpr int kRowPitch = kLabelHeight + kLabelGap + kThumbHeight + kMargin;
  static constexpr int kColumnPitch = kThumbWidth + kMargin;
  static constexpr std::uint32_t kBackground = 0x202020, kLabelInk = 0xAAAAAA;  // RGB

  static int width(std::size_t pages);
  static int height(std::size_t pages);
  // The top-left corners of cell k's label and thumbnail.
  static int cell_left(std::size_t k) { return kMargin + static_cast<int>(k % kColumns) * kColumnPitch; }
  static int label_top(std::size_t k) { return kMargin + static_cast<int>(k / kColumns) * kRowPitch; }
  static int thumb_top(std::size_t k) { return label_top(k) + kLabelHeight + kLabelGap; }
};

class ContactSheet {
 public:
  // Writes the sheet of `pages` pages to `path`; errors name `shown_name`.
  ContactSheet(const std::filesystem::path& path, const std::string& shown_name, std::size_t pages);

  // The next page, in order: its label and the reader's frame of it (640x480).
  void add(const std::string& label, const platform::Frame& frame);
  // After the last page: the last row and the end of the PNG.
  void finish();

 private:
  void flush_band();

  std::string shown_name_;
  std::size_t pages_, added_ = 0;
  int width_;
  PngRowWriter png_;
  std::vector<std::uint8_t> band_;  // one row of cells: kRowPitch rows of RGB
};

}  // namespace kelvo::make
