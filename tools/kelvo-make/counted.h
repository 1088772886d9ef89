// "1 article", "2 articles": counts in messages, in the right number.
#pragma once

#include <string>

namespace kelvo::make {

inline std::string counted(std::size_t n, const std::string& singular, const std::string& plural = "") {
  return std::to_string(n) + " " + (n == 1 ? singular : plural.empty() ? singular + "s" : plural);
}

}  // namespace kelvo::make
