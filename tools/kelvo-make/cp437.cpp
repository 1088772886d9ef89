/*
 * Converts text between UTF-8 and the 256-entry code page 437 table. cp437_to_unicode indexes the
 * table directly, and unicode_to_cp437 inverts it with a fast path for printable ASCII and a
 * linear search for everything else. utf8_to_cp437 decodes one character at a time with
 * decode_utf8, uses the exact CP437 byte when there is one, otherwise the substitute from
 * kTypographic, and throws at the first character with neither. check_utf8_text walks the text the
 * same way but gathers every substitution and every unmappable character, so the author sees them
 * all at once. Both start counting lines and columns at `where`, one column per decoded character.
 */
#include "tools/kelvo-make/cp437.h"

#include <array>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "tools/kelvo-make/diagnostics.h"

namespace kelvo::make {
namespace {

// Code page 437 as the PC screen draws it.
constexpr std::array<char16_t, 256> kCp437 = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00h
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10h
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20h
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30h
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40h
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50h
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60h
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70h
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80h
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90h
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0h
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0h
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0h
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0h
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0h
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0h
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

}  // namespace

// The uint8_t parameter limits the index to 0–255, so the lookup always stays inside the 256-entry
// table.
char32_t cp437_to_unicode(std::uint8_t code) { return kCp437[code]; }

std::optional<std::uint8_t> unicode_to_cp437(char32_t cp) {
  // NUL never gets a byte, so it cannot appear inside a NUL-terminated archive field; the search
  // below also starts at code 1 for the same reason.
  if (cp == 0) return std::nullopt;
  // Table entries 20h–7Eh are the identity, so printable ASCII skips the search.
  if (cp >= 0x20 && cp < 0x7F) return static_cast<std::uint8_t>(cp);
  // Other code points cost a scan of codes 1–255, and the first match wins. Control characters
  // such as U+000A are not in the table, because codes 01h–1Fh hold symbol glyphs, so they return
  // none.
  for (int code = 1; code < 256; ++code)
    if (kCp437[code] == cp) return static_cast<std::uint8_t>(code);
  return std::nullopt;
}

// Picks the UTF-8 length from the code point's size: 1 byte below 80h, 2 below 800h, 3 below
// 10000h, otherwise 4.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    // Worked example: U+00E9 gives C0h|(E9h>>6 = 3) = C3h, then 80h|(E9h&3Fh = 29h) = A9h, which
    // is the pair C3 A9.
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Precondition: `at` < s.size(), because the lead byte is read unchecked. Returns length 0 (the
// default Utf8Char) for any malformed sequence.
Utf8Char decode_utf8(std::string_view s, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned b0 = byte(at);
  int length;
  char32_t cp;
  if (b0 < 0x80) return {b0, 1};
  // The lead byte's high bits give the sequence length, and its remaining low bits start the code
  // point.
  if ((b0 & 0xE0) == 0xC0) {
    length = 2;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4;
    cp = b0 & 0x07;
  } else {
    // A lone continuation byte (10xxxxxx) or a lead of F8h–FFh cannot start a sequence.
    return {};
  }
  // A sequence cut short by the end of the text is malformed, not read past.
  if (at + length > s.size()) return {};
  for (int i = 1; i < length; ++i) {
    const unsigned b = byte(at + i);
    // Every following byte must have the form 10xxxxxx; each one adds 6 bits.
    if ((b & 0xC0) != 0x80) return {};
    cp = (cp << 6) | (b & 0x3F);
  }
  // Overlong forms, surrogates and values beyond Unicode are malformed.
  static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
  // Example: C0 80 decodes to 0 with length 2, which is below kMin[2] = 80h, so it is rejected as
  // overlong. ED A0 80 gives D800h, a surrogate, so it is rejected too.
  if (cp < kMin[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
  return {cp, length};
}

namespace {

struct TypographicEntry {
  char32_t cp;
  TypographicForm form;
};

// Characters CP437 has (NBSP FFh, bullet 07h, guillemets, middle dot) are
// not here: they convert as they are.
constexpr TypographicEntry kTypographic[] = {
    {0x2018, {"'", "curly quotes"}},   {0x2019, {"'", "curly quotes"}},  {0x201A, {",", "curly quotes"}},
    {0x201B, {"'", "curly quotes"}},   {0x201C, {"\"", "curly quotes"}}, {0x201D, {"\"", "curly quotes"}},
    {0x201E, {"\"", "curly quotes"}},  {0x201F, {"\"", "curly quotes"}}, {0x2032, {"'", "primes"}},
    {0x2033, {"\"", "primes"}},        {0x2039, {"<", "single guillemets"}}, {0x203A, {">", "single guillemets"}},
    {0x2010, {"-", "dashes"}},         {0x2011, {"-", "dashes"}},        {0x2012, {"-", "dashes"}},
    {0x2013, {"-", "dashes"}},         {0x2014, {"-", "dashes"}},        {0x2015, {"-", "dashes"}},
    {0x2212, {"-", "dashes"}},         {0x2026, {"...", "ellipses"}},    {0x2002, {" ", "spaces"}},
    {0x2003, {" ", "spaces"}},         {0x2007, {" ", "spaces"}},        {0x2008, {" ", "spaces"}},
    {0x2009, {" ", "spaces"}},         {0x200A, {" ", "spaces"}},        {0x202F, {"\xFF", "spaces"}},
    {0x2023, {"\x07", "bullets"}},     {0x2043, {"\x07", "bullets"}},    {0x25E6, {"\x09", "bullets"}},
    {0x2219, {"\xF9", "bullets"}},     {0x00A9, {"(c)", "symbols"}},     {0x00AE, {"(R)", "symbols"}},
    {0x2122, {"TM", "symbols"}},
};

// Prints at least four uppercase hex digits, e.g. 41h gives "U+0041" and 1F600h gives "U+1F600";
// 16 bytes hold any 32-bit value.
std::string code_point_text(char32_t cp) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(cp));
  return hex;
}

}  // namespace

// Linear scan of kTypographic; the first entry with this code point wins.
std::optional<TypographicForm> typographic_form(char32_t cp) {
  for (const TypographicEntry& e : kTypographic)
    if (e.cp == cp) return e.form;
  return std::nullopt;
}

// Warnings are issued before any error is thrown, so the substitutions are reported even when the
// text is then rejected.
void check_utf8_text(std::string_view text, const SourcePos& where, Diagnostics& diagnostics) {
  // One Kind per kind name, kept in order of first appearance; `first` is where it first occurs.
  struct Kind {
    std::string name;
    SourcePos first;
    int count = 0;
    std::string examples;  // "\u201C becomes \"" ..., each character once
  };
  std::vector<Kind> kinds;
  std::vector<std::pair<SourcePos, std::string>> missing;
  SourcePos at = where;
  // A zero line or column is treated as 1, so reported positions count from 1.
  if (at.line == 0) at.line = 1;
  if (at.column == 0) at.column = 1;
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char c = decode_utf8(text, i);
    if (c.length == 0) {
      // Skips only one byte, and each skipped byte counts as a column. For example, E2 80 followed
      // by 'x' yields two reports: one at E2h and one at the stray 80h.
      missing.emplace_back(at, "malformed UTF-8");
      ++i;
      ++at.column;
      continue;
    }
    // '\n' is exempt because it has no CP437 byte of its own but separates the lines counted
    // below.
    if (!unicode_to_cp437(c.cp) && c.cp != '\n') {
      if (const auto form = typographic_form(c.cp)) {
        // Entries are grouped by kind name, so U+2018 and U+201C both add to the single "curly
        // quotes" count.
        auto kind = std::find_if(kinds.begin(), kinds.end(), [&](const Kind& k) { return k.name == form->kind; });
        if (kind == kinds.end()) kind = kinds.insert(kinds.end(), Kind{form->kind, at, 0, {}});
        ++kind->count;
        std::string shown;
        append_utf8(shown, c.cp);
        // Each distinct character is listed once per kind. The substitute bytes are turned back
        // into UTF-8, so the warning shows them as the reader's screen would.
        if (kind->examples.find(shown) == std::string::npos)
          kind->examples += (kind->examples.empty() ? "" : ", ") + shown + " as " + cp437_to_utf8(form->cp437);
      } else {
        std::string shown;
        // Characters below 20h are named only by code point, since printing them would disturb the
        // message.
        if (c.cp >= 0x20) append_utf8(shown, c.cp);
        missing.emplace_back(at, "character " + code_point_text(c.cp) + (shown.empty() ? "" : " (" + shown + ")") +
                                     " has no code page 437 form");
      }
    }
    // Advances by the decoded length, so columns count characters, not bytes.
    i += static_cast<std::size_t>(c.length);
    if (c.cp == '\n') {
      ++at.line;
      at.column = 1;
    } else {
      ++at.column;
    }
  }
  // One warning per kind, e.g. "3 characters of dashes written in their nearest code page 437 form
  // (– as -)".
  for (const Kind& k : kinds)
    diagnostics.warn(k.first, std::to_string(k.count) + " " + (k.count == 1 ? "character" : "characters") + " of " +
                                  k.name + " written in their nearest code page 437 form (" + k.examples + ")");
  // A single unmappable character gets an error at its own line and column.
  if (missing.size() == 1) throw MakeError(missing[0].first, missing[0].second);
  // Several unmappable characters give one error that carries only the file name, with each
  // position listed on its own line.
  if (!missing.empty()) {
    std::string message = std::to_string(missing.size()) + (missing.size() == 1 ? " character" : " characters") +
                          " the reader's fonts cannot show:";
    for (const auto& [pos, what] : missing) message += "\n  " + pos.str() + ": " + what;
    throw MakeError(SourcePos{where.file}, message);
  }
}

// Stops at the first problem, unlike check_utf8_text. The exact CP437 byte is preferred over a
// substitute, and a substitute may be several bytes (U+2026 becomes "..."), so the output can be
// longer than the character count.
std::string utf8_to_cp437(std::string_view text, const SourcePos& where) {
  std::string out;
  SourcePos at = where;
  if (at.line == 0) at.line = 1;
  if (at.column == 0) at.column = 1;
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char c = decode_utf8(text, i);
    if (c.length == 0) throw MakeError(at, "malformed UTF-8");
    if (const auto code = unicode_to_cp437(c.cp)) {
      out += static_cast<char>(*code);
    } else if (const auto form = typographic_form(c.cp)) {
      out += form->cp437;
    } else {
      throw MakeError(at, "character " + code_point_text(c.cp) + " has no code page 437 form");
    }
    i += c.length;
    if (c.cp == '\n') {
      ++at.line;
      at.column = 1;
    } else {
      ++at.column;
    }
  }
  return out;
}

// Every byte goes through the table, so 01h–1Fh become symbol glyphs and 00h becomes U+0000.
std::string cp437_to_utf8(std::string_view bytes) {
  std::string out;
  for (char b : bytes) append_utf8(out, cp437_to_unicode(static_cast<std::uint8_t>(b)));
  return out;
}

}  // namespace kelvo::make
