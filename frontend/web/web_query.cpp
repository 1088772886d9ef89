/*
 * Turns a page's query string into the host's option list. split_query cuts it at '&' and '=' and
 * URL-decodes each name and value. options_from_query maps each known parameter through kMappings:
 * a flag becomes the bare option, any other parameter becomes the option followed by its value. It
 * puts every dos value after a "--" and hands the whole list to parse_options. Parameters that
 * match nothing are dropped without an error.
 */
#include "frontend/web/web_query.h"

#include <array>
#include <optional>

namespace kelvo::frontend::web {
namespace {

std::optional<int> hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

std::string url_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && hex_digit(s[i + 1]) && hex_digit(s[i + 2])) {
      // For example "%41" gives 4 * 16 + 1 = 65, which is 'A'.
      out += char(*hex_digit(s[i + 1]) * 16 + *hex_digit(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

bool flag_on(std::string_view v) { return v == "1" || v == "true" || v == "yes" || v == "on"; }
// An empty value counts as off, so "headless" and "headless=" leave the flag unset.
bool flag_off(std::string_view v) { return v.empty() || v == "0" || v == "false" || v == "no" || v == "off"; }

// URL parameter and the host option it stands for; flags take no value there.
struct Mapping {
  std::string_view param;
  std::string_view option;
  bool flag;
};
constexpr std::array<Mapping, 7> kMappings{{
    {"sound", "--sound", false},
    {"clock", "--clock", false},
    {"scrolllock", "--scroll-lock", true},
    {"key", "--key", false},
    {"script", "--script", false},
    {"headless", "--headless", true},
    {"maxframes", "--max-frames", false},
}};

}  // namespace

std::vector<std::pair<std::string, std::string>> split_query(std::string_view query) {
  if (query.starts_with('?')) query.remove_prefix(1);
  std::vector<std::pair<std::string, std::string>> out;
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view part = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    // Skips the empty parts that "a&&b" or a trailing '&' leave.
    if (part.empty()) continue;
    const std::size_t eq = part.find('=');
    if (eq == std::string_view::npos) {
      // A name without '=' gets an empty value.
      out.emplace_back(url_decode(part), "");
    } else {
      out.emplace_back(url_decode(part.substr(0, eq)), url_decode(part.substr(eq + 1)));
    }
  }
  return out;
}

ParseResult options_from_query(std::string_view query) {
  std::vector<std::string> args;
  std::vector<std::string> dos_args;
  for (const auto& [name, value] : split_query(query)) {
    if (name == "dos") {
      // The reader's own arguments ("/c"); never host options, even when
      // they start with "--".
      dos_args.push_back(value);
      continue;
    }
    for (const Mapping& m : kMappings) {
      // A parameter given twice is passed on each time, in query order.
      if (name != m.param) continue;
      if (m.flag) {
        if (flag_on(value)) {
          args.emplace_back(m.option);
        } else if (!flag_off(value)) {
          ParseResult bad;
          bad.error = "invalid value '" + value + "' for " + name + ": expected 1 or 0";
          return bad;
        }
      } else {
        // One argument "--opt=value" would split at '=' the way the native
        // parser does; two arguments keep a value that itself starts with "--".
        args.emplace_back(m.option);
        args.push_back(value);
      }
    }
  }
  if (!dos_args.empty()) {
    // Goes after every host option, so the "--" separates the dos values from the host options.
    args.emplace_back("--");
    args.insert(args.end(), dos_args.begin(), dos_args.end());
  }
  std::vector<std::string_view> views(args.begin(), args.end());
  ParseResult result = parse_options(views);
  if (!result.ok()) {
    // The native parser names options; the page's user wrote parameters.
    for (const Mapping& m : kMappings) {
      const std::string option(m.option);
      bool named = false;
      // Replaces every occurrence, for example "--max-frames" becomes "maxframes". Once an option
      // is found, the break stops later mappings from being tried.
      for (std::size_t at; (at = result.error.find(option)) != std::string::npos; named = true)
        result.error.replace(at, option.size(), m.param);
      if (named) break;
    }
  }
  return result;
}

}  // namespace kelvo::frontend::web
