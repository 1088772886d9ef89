// Line splitting shared by the text-source readers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelvo::tools {

struct TextLine {
  std::size_t number;     // 1-based, for messages
  std::string_view text;  // without the line break (and a CR before it)
};

std::vector<TextLine> split_lines(std::string_view text);
[[noreturn]] void fail_at(const TextLine& line, const std::string& why);

}  // namespace kelvo::tools
