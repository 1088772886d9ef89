// Errors and warnings of the tools. Every message names the file it is
// about and, where that helps the author, the line and column.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace kelvo::toolkit {

// Where a message points: a file, optionally a line and column (1-based).
struct SourcePos {
  std::string file;
  int line = 0;    // 0: the file as a whole
  int column = 0;  // 0: the line as a whole

  // "file", "file:line" or "file:line:column".
  std::string str() const;
};

// A fault that stops the tool: "file:line:column: message".
class ToolError : public std::runtime_error {
 public:
  ToolError(const SourcePos& where, const std::string& message)
      : std::runtime_error(where.str() + ": " + message) {}
};

// Runs `work` on a file's contents when its faults cannot name the file (a
// parser given only text): any other exception comes out as a ToolError
// naming `file`, after which its own message follows ("line 3: ...").
template <class Work>
auto about_file(const std::string& file, Work&& work) -> decltype(work()) {
  try {
    return work();
  } catch (const ToolError&) {
    throw;
  } catch (const std::exception& e) {
    throw ToolError(SourcePos{file}, e.what());
  }
}

// Warnings gathered while a tool works; the tool prints them.
class Diagnostics {
 public:
  void warn(const SourcePos& where, const std::string& message) {
    warnings_.push_back(where.str() + ": warning: " + message);
  }
  const std::vector<std::string>& warnings() const { return warnings_; }
  // What the tool did that the author may want to know, not a fault.
  void note(const SourcePos& where, const std::string& message) { notes_.push_back(where.str() + ": " + message); }
  const std::vector<std::string>& notes() const { return notes_; }

 private:
  std::vector<std::string> warnings_;
  std::vector<std::string> notes_;
};

}  // namespace kelvo::toolkit
