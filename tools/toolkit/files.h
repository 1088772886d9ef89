// The tools' host files: inputs checked before they are read, outputs
// written all or nothing and only where the user asked. Failures throw a
// ToolError that names the file and what was wrong with it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tools/toolkit/diagnostics.h"

namespace kelvo::toolkit {

using Bytes = std::vector<std::uint8_t>;

// What a tool reads when no format says less: far more than any issue,
// picture or song, far less than a sparse file or a device can pour out.
inline constexpr std::uint64_t kMaxInputBytes = 256u << 20;

// The whole file, as bytes or as text (the same bytes, unchanged). Only a
// regular file of at most max_bytes is read: a FIFO, a device or a
// directory is refused before anything is read from it, and so is a file
// that is larger than what is asked for ("song.mod: is 3000000 bytes, more
// than the 1048576 it may have"). `where` is the place the name came from
// (a manifest's line and column); empty: the file itself.
Bytes read_file(const std::filesystem::path& path, std::uint64_t max_bytes = kMaxInputBytes,
                const SourcePos& where = {});
std::string read_text_file(const std::filesystem::path& path, std::uint64_t max_bytes = kMaxInputBytes,
                           const SourcePos& where = {});

// A regular input file opened for reading parts of it (list, unpack): only
// what is asked for is read.
class InputFile {
 public:
  explicit InputFile(const std::filesystem::path& path, std::uint64_t max_bytes = UINT64_MAX);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  std::uint64_t size() const { return size_; }
  // `length` bytes at `offset`; throws when the file ends before them.
  Bytes read(std::uint64_t offset, std::size_t length) const;

 private:
  std::filesystem::path path_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

// Where an output named `path` really goes, checked before anything is
// written: a missing name in an existing folder, or an existing regular
// file, or a symlink leading to one (the file it leads to is what gets
// replaced; the link stays). A directory, a device, a FIFO, a socket, a
// dangling link or a missing folder is a ToolError naming `path`.
std::filesystem::path output_target(const std::filesystem::path& path);

// Checks a folder a tool is to write several files into, before anything is
// written: it may be missing (the tool makes it) or an empty directory; one
// that holds anything is refused unless `force` ("DIR: is not empty; " and
// `force_says`, which tells what --force would do), and anything that is no
// directory is refused ("DIR: is not a directory " and `purpose`).
void check_output_folder(const std::filesystem::path& dir, bool force, std::string_view purpose,
                         std::string_view force_says);

// Throws when `output` is the very file `input` is (same device and inode,
// after symlinks): writing it would destroy what is being read.
void refuse_same_file(const std::filesystem::path& output, const std::filesystem::path& input);

// Writes `path` all or nothing: the data goes into a new temporary file in
// the same directory, which is renamed over the target only once everything
// is written and closed. When anything fails the old file is left as it was
// and the temporary file is removed. The target is checked by output_target.
void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> data);
void write_text_file(const std::filesystem::path& path, std::string_view text);

// The same for writers that open a file by name (WAV, PNG): `fill` writes
// the temporary file it is given. When `fill` returns, that file replaces
// `path`; when it throws, `path` stays as it was and the exception goes on.
void write_file_with(const std::filesystem::path& path,
                     const std::function<void(const std::filesystem::path& temporary)>& fill);

// Flushes standard output and throws when anything written to it was lost
// (a closed pipe, a full disk): a tool decides its status only after this.
void finish_standard_output();

}  // namespace kelvo::toolkit
