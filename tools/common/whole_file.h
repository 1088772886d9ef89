// Reading and writing a whole host file at once, for the build-time data tools.
#pragma once

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace kelvo::tools {

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace kelvo::tools
