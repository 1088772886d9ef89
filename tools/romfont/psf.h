// Reading a PSF version 1 console font (the form Debian's console font
// packages ship, after gunzip) into code page 437 order.
#pragma once

#include <cstdint>
#include <span>

#include "tools/romfont/font_text.h"

namespace kelvo::romfont {

// The 8x16 glyphs of a PSF1 font with a Unicode table, ordered by code page
// 437: the glyph for code k is the one whose table lists k's character.
// Throws std::runtime_error when the file is not such a font or lacks a
// character of the code page.
FontBytes cp437_from_psf1(std::span<const std::uint8_t> file);

// The Unicode character code page 437 puts at each code (0: none).
char32_t cp437_to_unicode(std::uint8_t code);

}  // namespace kelvo::romfont
