// Command-line pieces the issue commands share: the key and the reader's
// default key.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvo::make {

// The key the reader descrambles with unless told otherwise.
std::uint16_t default_archive_key();

// "4B17" or "0x4B17": exactly four hexadecimal digits.
std::optional<std::uint16_t> parse_key(std::string_view text);

// "4B17".
std::string key_text(std::uint16_t key);

}  // namespace kelvo::make
