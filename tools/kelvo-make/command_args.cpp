/*
 * Turns the 16-bit archive key into text and back as four hexadecimal digits, and takes the
 * default key from a default-constructed ProgramOptions.
 */
#include "tools/kelvo-make/command_args.h"

#include <cstdio>

#include "program/program.h"

namespace kelvo::make {

std::uint16_t default_archive_key() { return kelvo::ProgramOptions{}.archive_key; }

// A 0x or 0X prefix is dropped, then exactly four hex digits of either case must remain: "0x4b17"
// gives 0x4B17, and "4B1" is refused. Four digits never exceed 0xFFFF, so the final cast loses
// nothing.
std::optional<std::uint16_t> parse_key(std::string_view text) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
  if (text.size() != 4) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return std::nullopt;
    value = value * 16 + static_cast<unsigned>(digit);
  }
  return static_cast<std::uint16_t>(value);
}

std::string key_text(std::uint16_t key) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04X", key);
  return buf;
}

}  // namespace kelvo::make
