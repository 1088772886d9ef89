/*
 * Draws host messages into a frame of its own: message_frame fills a 640x480 black picture and
 * paints each line glyph by glyph from the 8x16 ROM font, wrapping long lines, and
 * archive_failure_lines builds the lines that say which magazine file was looked for, what went
 * wrong and how to name another.
 */
#include "frontend/message_screen.h"

#include "platform/vga/rom_font.h"

namespace kelvo::frontend {
namespace {

constexpr int kCellWidth = 8;
constexpr int kCellHeight = 16;
constexpr std::uint32_t kBlack = 0xFF000000u;
constexpr std::uint32_t kGrey = 0xFFAAAAAAu;   // the text mode's colour 7
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;  // colour 15

// Each font byte is one glyph row with its top bit as the leftmost dot; only set bits are painted,
// so the black background stays between strokes. The caller keeps column and row inside the 80x30
// grid, as message_frame does.
void draw_glyph(platform::Frame& f, int column, int row, unsigned char ch, std::uint32_t ink) {
  const auto font = platform::rom_font_8x16();
  for (int line = 0; line < kCellHeight; ++line) {
    const std::uint8_t bits = font[std::size_t(ch) * kCellHeight + std::size_t(line)];
    std::uint32_t* px = f.pixels.data() + std::size_t(row * kCellHeight + line) * std::size_t(f.width) +
                        std::size_t(column * kCellWidth);
    for (int dot = 0; dot < kCellWidth; ++dot)
      if (bits & (0x80 >> dot)) px[dot] = ink;
  }
}

}  // namespace

platform::Frame message_frame(std::span<const std::string> lines) {
  platform::Frame f;
  f.width = kMessageColumns * kCellWidth;
  f.height = kMessageRows * kCellHeight;
  f.refresh_hz = 60;
  f.pixels.assign(std::size_t(f.width) * std::size_t(f.height), kBlack);
  int row = 1;  // one blank row above, as a DOS message would have
  for (std::size_t i = 0; i < lines.size() && row < kMessageRows; ++i) {
    const std::string& text = lines[i];
    const std::uint32_t ink = i == 0 ? kWhite : kGrey;
    std::size_t at = 0;
    do {  // an empty line still takes its row
      // Columns 0 and 79 stay blank as margins, so a screen row holds 78 characters: a
      // 200-character line takes rows of 78, 78 and 44.
      for (int column = 1; column < kMessageColumns - 1 && at < text.size(); ++column, ++at)
        draw_glyph(f, column, row, static_cast<unsigned char>(text[at]), ink);
      ++row;
    } while (at < text.size() && row < kMessageRows);
  }
  return f;
}

std::vector<std::string> archive_failure_lines(const std::string& magazine, const std::filesystem::path& cwd,
                                               ArchiveFailure failure) {
  // A relative name is joined to cwd, so "issue.exe" in /home/x gives the file name on one line
  // and /home/x on the next; the folder is normalised, the file name shown as given.
  const std::filesystem::path where = std::filesystem::path(magazine).is_absolute()
                                          ? std::filesystem::path(magazine)
                                          : cwd / magazine;
  const bool missing = failure == ArchiveFailure::FileNotFound;
  return {
      missing ? "Kelvo found no magazine to read." : "Kelvo could not read its magazine.",
      "",
      "It looked for " + where.filename().string() + " in",
      "  " + where.parent_path().lexically_normal().string(),
      std::string("and found: ") + archive_failure_message(failure) + ".",
      "",
      "Put the issue there, or name it:  kelvo --magazine FILE",
      "",
      "Press any key or close the window.",
  };
}

}  // namespace kelvo::frontend
