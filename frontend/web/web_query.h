// The page's query string as the host's options: the browser edition takes
// the same choices as the native command line, written as URL parameters.
//
//   sound=CARD[:PORT,IRQ,DMA]  clock=HH:MM:SS  scrolllock=1  key=HEX
//   script=TOKENS  headless=1  maxframes=N  dos=/c
//
// Values are URL-encoded ('+' is a space, so script=down+enter+wait:60).
// Parameters the reader does not know (magazine, which the page itself
// fetches) are left alone. Flags take 1 or true; 0, false or nothing leave
// them off.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frontend/options.h"

namespace kelvo::frontend::web {

// "a=1&b=x%20y" as {{"a","1"},{"b","x y"}}, in order. A malformed escape
// stays as written.
std::vector<std::pair<std::string, std::string>> split_query(std::string_view query);

// The options a query asks for, checked by the same parser as the native
// command line; the error names the URL parameter, not the option.
ParseResult options_from_query(std::string_view query);

}  // namespace kelvo::frontend::web
