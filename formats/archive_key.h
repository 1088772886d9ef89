// The key an issue's pages and pictures are scrambled with, and its text
// form on command lines: exactly four hexadecimal digits, "4B17" or "0x4B17".
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvo::formats {

// The key the reader descrambles with unless told otherwise.
inline constexpr std::uint16_t kDefaultArchiveKey = 0x4B17;

inline std::optional<std::uint16_t> parse_archive_key(std::string_view text) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
  if (text.size() != 4) return std::nullopt;
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

// "4B17".
inline std::string archive_key_text(std::uint16_t key) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(4, '0');
  for (int i = 3; i >= 0; --i, key = std::uint16_t(key >> 4)) text[std::size_t(i)] = kDigits[key & 0xF];
  return text;
}

}  // namespace kelvo::formats
