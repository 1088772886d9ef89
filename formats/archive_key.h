// The archive key: the 16 bits an issue's pages and pictures are scrambled
// with, and how people write it (four hexadecimal digits, 0x optional).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvo::formats {

// The key the reader descrambles with unless told otherwise.
inline constexpr std::uint16_t kDefaultArchiveKey = 0x4B17;

// "4B17", "4b17" or "0x4B17": exactly four hexadecimal digits after the
// optional prefix; anything else is not a key.
constexpr std::optional<std::uint16_t> parse_archive_key(std::string_view text) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
  if (text.size() != 4) return std::nullopt;
  unsigned value = 0;
  for (const char c : text) {
    unsigned digit;
    if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
    else return std::nullopt;
    value = value * 16 + digit;
  }
  return static_cast<std::uint16_t>(value);
}

// "4B17": four upper-case digits, no prefix; parse_archive_key reads it back.
inline std::string archive_key_text(std::uint16_t key) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(4, '0');
  for (int i = 3; i >= 0; --i, key = static_cast<std::uint16_t>(key >> 4)) text[static_cast<std::size_t>(i)] = kDigits[key & 0xF];
  return text;
}

}  // namespace kelvo::formats
