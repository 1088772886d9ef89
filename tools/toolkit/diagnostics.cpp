/*
 * Formats a position as the file, adding the line and then the column only while each is positive.
 */
#include "tools/toolkit/diagnostics.h"

namespace kelvo::toolkit {

std::string SourcePos::str() const {
  std::string s = file;
  if (line > 0) {
    s += ':' + std::to_string(line);
    if (column > 0) s += ':' + std::to_string(column);
  }
  return s;
}

}  // namespace kelvo::toolkit
