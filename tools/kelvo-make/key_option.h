// The --key option of the issue commands: the archive key, four hex digits,
// the reader's own default unless given.
#pragma once

#include <cstdint>
#include <iostream>
#include <optional>

#include "formats/archive_key.h"
#include "tools/toolkit/options.h"

namespace kelvo::make {

inline constexpr toolkit::OptionSpec kKeyOption{
    .name = "--key",
    .takes = toolkit::Takes::Value,
    .help = "the scrambling key, four hex digits, 0x optional; the\ndefault is the reader's own default",
    .value_name = "HEX"};

// The key the command line asks for; nullopt after telling what is wrong
// with it (the command then exits with 2).
inline std::optional<std::uint16_t> archive_key_option(const toolkit::CommandSpec& spec,
                                                       const toolkit::ParsedArgs& args) {
  const std::optional<std::string> text = args.value(kKeyOption.name);
  if (!text) return formats::kDefaultArchiveKey;
  const std::optional<std::uint16_t> key = formats::parse_archive_key(*text);
  if (!key)
    toolkit::usage_mistake(spec, "--key takes four hex digits (for example 4B17 or 0x4B17), not '" + *text + "'",
                           std::cerr);
  return key;
}

}  // namespace kelvo::make
