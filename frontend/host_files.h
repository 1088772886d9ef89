// The reader's host files, checked in one place: inputs are regular files
// of a size that fits what they are read for, outputs go only where the
// user asked and arrive whole or not at all.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kelvo::frontend {

// A host file could not be used; the message names it and says why.
class HostFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws unless `path` is a regular file of at most max_bytes bytes (or
// cannot be opened: the message says so). `what` names it in messages:
// "module 'x.mod' is a FIFO, not a regular file". Never blocks on a FIFO.
void check_input(const std::string& path, std::uint64_t max_bytes, const std::string& what);
// check_input, then the whole file.
std::vector<std::uint8_t> read_input(const std::string& path, std::uint64_t max_bytes, const std::string& what);

// "-" and "/dev/stdout": the output goes to standard output as a stream
// (a WAV or PNG into a pipe), where the checks below do not apply.
bool names_standard_output(const std::string& path);
inline constexpr const char* kStandardOutputPath = "/dev/stdout";

// Where an output named `path` really goes: the name itself when nothing is
// there yet (in an existing folder) or a regular file is; the file a symlink
// leads to when it is regular. Anything else (a directory, device, FIFO,
// socket, a link to one, a missing folder) throws.
std::string output_target(const std::string& path, const std::string& what);

// Throws when `output` and `input` are the same file (after symlinks).
void refuse_same_file(const std::string& output, const std::string& input, const std::string& what);

// Writes `path` all or nothing: `fill` writes a new temporary file beside
// the target, which replaces it only when `fill` returns and the file is
// closed. On any failure the target is as it was and the temporary is gone.
// For standard output, `fill` writes /dev/stdout itself.
void write_whole_file(const std::string& path, const std::string& what,
                      const std::function<void(const std::string& temporary)>& fill);
// The same for bytes in memory; every write and the close are checked.
void write_whole_file(const std::string& path, const std::string& what, const std::vector<std::uint8_t>& bytes);

// Flushes standard output; throws when anything written to it was lost.
void finish_standard_output();

}  // namespace kelvo::frontend
