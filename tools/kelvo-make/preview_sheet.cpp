/*
 * Builds the preview's contact sheet as a PNG that is streamed one row of cells at a time.
 * SheetLayout turns a page count or cell index into sizes and positions in pixels. ContactSheet
 * writes the top margin when it is made. It draws each added page's label and half-size thumbnail
 * into band_, which holds one row of cells, and hands the band to PngRowWriter once four cells are
 * in it. finish flushes a part-filled last band and closes the PNG, and it requires add to have
 * been called exactly `pages` times.
 */
#include "tools/kelvo-make/preview_sheet.h"

#include <algorithm>

#include "platform/vga/rom_font.h"
#include "tools/kelvo-make/diagnostics.h"

namespace kelvo::make {
namespace {

using L = SheetLayout;

constexpr int kGlyphWidth = 8, kGlyphHeight = 16;

void put_rgb(std::uint8_t* at, std::uint32_t rgb) {
  at[0] = static_cast<std::uint8_t>(rgb >> 16);
  at[1] = static_cast<std::uint8_t>(rgb >> 8);
  at[2] = static_cast<std::uint8_t>(rgb);
}

void fill_background(std::vector<std::uint8_t>& rgb) {
  // The i + 2 bound stops before any trailing partial pixel; every buffer here is a whole number
  // of pixels.
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) put_rgb(&rgb[i], L::kBackground);
}

}  // namespace

int SheetLayout::width(std::size_t pages) {
  // Each column pitch includes the margin to its right: 2 pages give 8 + 2 * 328 = 664 pixels.
  const int columns = static_cast<int>(std::min<std::size_t>(pages, kColumns));
  return kMargin + columns * kColumnPitch;
}

int SheetLayout::height(std::size_t pages) {
  // Ceiling division: 5 pages give 2 rows, so 8 + 2 * 268 = 544 pixels.
  const int rows = static_cast<int>((pages + kColumns - 1) / kColumns);
  return kMargin + rows * kRowPitch;
}

ContactSheet::ContactSheet(const std::filesystem::path& path, const std::string& shown_name, std::size_t pages)
    : shown_name_(shown_name),
      pages_(pages),
      width_(L::width(pages)),
      png_(path, shown_name, L::width(pages), L::height(pages)),
      band_(std::size_t(L::kRowPitch) * std::size_t(width_) * 3) {
  std::vector<std::uint8_t> margin(std::size_t(width_) * 3);
  fill_background(margin);
  // Only the top margin is written here; each band carries its own lower margin inside kRowPitch.
  for (int y = 0; y < L::kMargin; ++y) png_.write_row(margin);
  fill_background(band_);
}

void ContactSheet::add(const std::string& label, const platform::Frame& frame) {
  if (added_ >= pages_) throw std::logic_error("ContactSheet: more pages than the sheet was made for");
  if (frame.width != L::kPageWidth || frame.height != L::kPageHeight ||
      frame.pixels.size() != std::size_t(frame.width) * std::size_t(frame.height))
    throw MakeError(SourcePos{shown_name_}, "the reader's frame of " + label + " is " + std::to_string(frame.width) +
                                                "x" + std::to_string(frame.height) + ", not the 640x480 of a page");
  const std::size_t k = added_++;
  const int left = L::cell_left(k);
  const int band_top = L::label_top(k);
  // Maps sheet coordinates into band_: label_top(k) is the band's first row, because each cell row
  // starts with its label.
  const auto pixel = [&](int x, int y) { return &band_[(std::size_t(y - band_top) * std::size_t(width_) + std::size_t(x)) * 3]; };

  const auto font = platform::rom_font_8x16();
  // Labels are clipped to 320 / 8 = 40 glyphs, the thumbnail's width.
  const std::size_t shown = std::min<std::size_t>(label.size(), L::kThumbWidth / kGlyphWidth);
  for (std::size_t c = 0; c < shown; ++c) {
    // Each glyph is 16 bytes, one per row, indexed by the label byte; bit 7 is the leftmost dot,
    // hence 0x80 >> dot.
    const std::size_t glyph = static_cast<std::uint8_t>(label[c]) * std::size_t(kGlyphHeight);
    for (int row = 0; row < kGlyphHeight; ++row)
      for (int dot = 0; dot < kGlyphWidth; ++dot)
        if (font[glyph + std::size_t(row)] & (0x80 >> dot))
          put_rgb(pixel(left + int(c) * kGlyphWidth + dot, band_top + row), L::kLabelInk);
  }

  const int top = L::thumb_top(k);
  for (int y = 0; y < L::kThumbHeight; ++y) {
    for (int x = 0; x < L::kThumbWidth; ++x) {
      const std::uint32_t quad[4] = {frame.at(2 * x, 2 * y), frame.at(2 * x + 1, 2 * y), frame.at(2 * x, 2 * y + 1),
                                     frame.at(2 * x + 1, 2 * y + 1)};
      std::uint8_t* out = pixel(left + x, top + y);
      for (int channel = 0; channel < 3; ++channel) {
        const int shift = 16 - 8 * channel;
        // Channel values 1, 2, 2, 2 give (7 + 2) / 4 = 2.
        unsigned sum = 2;  // rounds half up
        for (const std::uint32_t p : quad) sum += (p >> shift) & 0xFF;
        out[channel] = static_cast<std::uint8_t>(sum / 4);
      }
    }
  }
  // The fourth cell completes the band, which is written and cleared before the next row of cells
  // starts.
  if (added_ % L::kColumns == 0) flush_band();
}

void ContactSheet::flush_band() {
  const std::size_t row_bytes = std::size_t(width_) * 3;
  for (int y = 0; y < L::kRowPitch; ++y)
    png_.write_row(std::span<const std::uint8_t>(band_).subspan(std::size_t(y) * row_bytes, row_bytes));
  fill_background(band_);
}

void ContactSheet::finish() {
  if (added_ != pages_) throw std::logic_error("ContactSheet: pages missing");
  // A last row with fewer than four cells is written too, its empty cells left as background.
  if (added_ % L::kColumns != 0) flush_band();
  png_.finish();
}

}  // namespace kelvo::make
