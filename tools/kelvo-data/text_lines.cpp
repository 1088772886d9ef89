/*
 * Splits text into lines numbered from 1 for the data readers and throws their "line N: why"
 * errors.
 */
#include "tools/kelvo-data/text_lines.h"

#include <stdexcept>

namespace kelvo::tools {

// The views point into text, which must outlive the result. A trailing '\n' adds no empty last
// line, while "a\n\nb" gives three lines.
std::vector<TextLine> split_lines(std::string_view text) {
  std::vector<TextLine> lines;
  std::size_t number = 1;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back({number++, line});
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

void fail_at(const TextLine& line, const std::string& why) {
  throw std::runtime_error("line " + std::to_string(line.number) + ": " + why);
}

}  // namespace kelvo::tools
