// The tools' errors: where they point, and faults of parsers that cannot
// name their file coming out against it.
#include <gtest/gtest.h>

#include "tools/toolkit/diagnostics.h"

namespace kelvo::toolkit {
namespace {

TEST(Diagnostics, MessagesSayFileLineAndColumnAsFarAsKnown) {
  EXPECT_EQ(std::string(ToolError(SourcePos{"m.toml"}, "no [[article]]").what()), "m.toml: no [[article]]");
  EXPECT_EQ(std::string(ToolError(SourcePos{"m.toml", 3}, "x").what()), "m.toml:3: x");
  EXPECT_EQ(std::string(ToolError(SourcePos{"m.toml", 3, 11}, "x").what()), "m.toml:3:11: x");
  EXPECT_EQ(SourcePos({"a.ans", 0, 5}).str(), "a.ans");  // a column without a line says nothing
  Diagnostics diagnostics;
  diagnostics.warn(SourcePos{"art.ans", 2, 8}, "8 cell(s) blink");
  diagnostics.warn(SourcePos{"b.ans"}, "empty");
  EXPECT_EQ(diagnostics.warnings(),
            (std::vector<std::string>{"art.ans:2:8: warning: 8 cell(s) blink", "b.ans: warning: empty"}));
}

TEST(Diagnostics, AboutFileNamesTheFileOfAFaultOnce) {
  EXPECT_EQ(about_file("font.txt", [] { return 7; }), 7);
  try {
    about_file("font.txt", []() -> int { throw std::runtime_error("line 3: glyph 41 is missing"); });
    ADD_FAILURE() << "returned";
  } catch (const ToolError& e) {
    EXPECT_STREQ(e.what(), "font.txt: line 3: glyph 41 is missing");
  }
  try {
    about_file("font.txt", []() -> int { throw ToolError(SourcePos{"other.txt", 1}, "cannot open"); });
    ADD_FAILURE() << "returned";
  } catch (const ToolError& e) {
    EXPECT_STREQ(e.what(), "other.txt:1: cannot open");  // already named: left alone
  }
}

}  // namespace
}  // namespace kelvo::toolkit
