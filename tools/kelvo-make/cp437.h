// Code page 437, the character set of the reader's ROM font and of the
// magazine's titles, and its mapping to and from UTF-8. Codes 01h-1Fh and
// 7Fh map to the PC's symbol glyphs (smileys, arrows, the house), as the
// screen shows them, so every code has exactly one Unicode form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tools/kelvo-make/diagnostics.h"

namespace kelvo::make {

// The Unicode code point that code page 437 byte `code` shows.
char32_t cp437_to_unicode(std::uint8_t code);

// The code page 437 byte that shows `cp`; none when the code point has no
// CP437 form. U+0000 has none: the archive's strings end at a NUL.
std::optional<std::uint8_t> unicode_to_cp437(char32_t cp);

// Appends the UTF-8 form of a code point.
void append_utf8(std::string& out, char32_t cp);

// One decoded UTF-8 character: its code point and how many bytes it took;
// length 0 marks a malformed sequence.
struct Utf8Char {
  char32_t cp = 0;
  int length = 0;
};
Utf8Char decode_utf8(std::string_view s, std::size_t at);

// The nearest code page 437 form of typographic punctuation today's editors
// write (curly quotes, dashes, ellipsis, odd spaces, bullets, a few
// symbols): one or more CP437 bytes, and the kind of character it is, for
// the warning.
struct TypographicForm {
  const char* cp437;
  const char* kind;
};
std::optional<TypographicForm> typographic_form(char32_t cp);

// Looks at a whole UTF-8 text before it is converted: each kind of
// typographic character gets one warning (where it first stands, how often
// it occurs, what it becomes); every character with no form at all, and any
// malformed UTF-8, is reported in one error that lists them all with their
// lines and columns. `where` is the position of the text's first character.
void check_utf8_text(std::string_view text, const SourcePos& where, Diagnostics& diagnostics);

// Converts UTF-8 text to code page 437, typographic punctuation to its
// nearest form. `where` is the position of the text's first character;
// errors name the line and column of the offending character (columns
// counted in characters, lines advanced by '\n').
std::string utf8_to_cp437(std::string_view text, const SourcePos& where);

// Converts code page 437 bytes to UTF-8.
std::string cp437_to_utf8(std::string_view bytes);

}  // namespace kelvo::make
