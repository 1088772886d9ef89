/*
 * Reads inputs and writes outputs for the tools, turning each fault into a ToolError that names
 * the file. Inputs are opened with POSIX calls, refused unless they are regular files within a
 * byte limit, and read with pread until the end or the requested length. Outputs go through
 * PendingFile: a new temporary file beside the target is written, closed, and renamed over the
 * target on commit, or removed by its destructor otherwise, so a failed write leaves the target as
 * it was. output_target decides what may be replaced and is consulted both before the temporary is
 * made and again just before the rename.
 */
#include "tools/toolkit/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <random>

namespace kelvo::toolkit {
namespace {

// Takes the error code as an argument because errno may change between the failing call and this
// message.
[[noreturn]] void fail(const std::filesystem::path& path, const std::string& what, int error) {
  throw ToolError(SourcePos{path.string()}, what + ": " + std::strerror(error));
}

// An input's fault, told at the place its name came from when there is one:
// "issue.toml:4:9: 'pages/big.txt': is a FIFO, not a regular file".
[[noreturn]] void fail_input(const std::filesystem::path& path, const SourcePos& where, const std::string& what) {
  // Without a position for the name, the fault names the file itself.
  if (where.file.empty()) throw ToolError(SourcePos{path.string()}, what);
  throw ToolError(where, "'" + path.string() + "': " + what);
}

const char* kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

std::string not_regular(mode_t mode) { return std::string("is ") + kind_of(mode) + ", not a regular file"; }

// Opens a regular file of at most max_bytes for reading. O_NONBLOCK: a FIFO
// with no writer would otherwise hold the open forever, before fstat could
// refuse it.
int open_input(const std::filesystem::path& path, std::uint64_t max_bytes, const SourcePos& where,
               std::uint64_t& size) {
  // O_CLOEXEC keeps the descriptor out of any program this process starts.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) fail_input(path, where, std::string("cannot open: ") + std::strerror(errno));
  struct stat st {};
  // If fstat fails, st stays zeroed, so a zero mode tells 'cannot read' apart from a file of the
  // wrong kind; errno is saved first because close may change it.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int error = errno;
    ::close(fd);
    if (!S_ISREG(st.st_mode) && st.st_mode != 0) fail_input(path, where, not_regular(st.st_mode));
    fail_input(path, where, std::string("cannot read: ") + std::strerror(error));
  }
  size = std::uint64_t(st.st_size);
  // The limit is checked before any buffer is sized from st_size.
  if (size > max_bytes) {
    ::close(fd);
    fail_input(path, where,
               "is " + std::to_string(size) + " bytes, more than the " + std::to_string(max_bytes) + " it may have");
  }
  return fd;
}

// Reads up to `length` bytes at `offset`; returns how many there were.
std::size_t read_at(int fd, const std::filesystem::path& path, std::uint64_t offset, std::uint8_t* to,
                    std::size_t length) {
  std::size_t got = 0;
  while (got < length) {
    // pread leaves the file offset alone, which lets InputFile::read be const; EINTR is retried,
    // and 0 means end of file, leaving a short count.
    const ssize_t n = ::pread(fd, to + got, length - got, off_t(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail(path, "cannot read", errno);
    if (n == 0) break;
    got += std::size_t(n);
  }
  return got;
}

template <class Container>
Container read_whole(const std::filesystem::path& path, std::uint64_t max_bytes, const SourcePos& where) {
  std::uint64_t size = 0;
  const int fd = open_input(path, max_bytes, where, size);
  // Sized from the fstat size, so a file that grew meanwhile yields only that many bytes.
  Container data(std::size_t(size), 0);
  try {
    // A file that shrinks while read gives what it still has.
    data.resize(read_at(fd, path, 0, reinterpret_cast<std::uint8_t*>(data.data()), data.size()));
  } catch (...) {
    ::close(fd);
    // The descriptor is closed before rethrowing so that a read fault does not leak it.
    throw;
  }
  ::close(fd);
  return data;
}

// Lets FilePtr close its stream with fclose when destroyed or reset; the result of fclose is lost
// there, which is why close() checks it itself.
struct CloseFile {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, CloseFile>;

// A temporary file beside the target that becomes the target on commit()
// and is removed otherwise.
class PendingFile {
 public:
  // output_target runs first, so an unfit target throws before any temporary exists. The temporary
  // sits in the target's own folder because rename cannot move a file between file systems. Names
  // are tried up to 16 times with a random suffix below 1000000; mode "x" fails on an existing
  // name, and the errno of the last attempt is reported.
  explicit PendingFile(const std::filesystem::path& path) : path_(path), target_(output_target(path)) {
    const std::filesystem::path dir = target_.has_parent_path() ? target_.parent_path() : ".";
    std::random_device seed;
    int error = 0;
    for (int attempt = 0; attempt < 16 && !file_; ++attempt) {
      std::string name = ".";
      name += target_.filename().string();
      name += ".tmp";
      name += std::to_string(seed() % 1000000);
      temporary_ = dir / name;
      file_.reset(std::fopen(temporary_.c_str(), "wbx"));  // exclusive: never another's file
      error = errno;
    }
    if (!file_) fail(path_, "cannot create a file beside it", error);
  }
  // Closes the stream before removing the temporary; removal errors are ignored because a
  // destructor must not throw.
  ~PendingFile() {
    file_.reset();
    if (!committed_) {
      std::error_code ignored;
      std::filesystem::remove(temporary_, ignored);
    }
  }
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  const std::filesystem::path& temporary() const { return temporary_; }

  void write(std::span<const std::uint8_t> data) {
    if (std::fwrite(data.data(), 1, data.size(), file_.get()) != data.size()) fail(path_, "cannot write", errno);
  }
  // Ends this side's writing: buffered bytes reach the file.
  void close() {
    // A second call does nothing: the pointer is released before fclose, so file_ is empty
    // afterwards even when fclose fails, and the destructor does not close it again.
    if (!file_) return;
    const int status = std::fclose(file_.release());
    if (status != 0) fail(path_, "cannot write", errno);
  }
  // Closing first makes every buffered byte reach the temporary before the rename; committed_ is
  // set only after a successful rename, so after a failed one the destructor still removes the
  // temporary.
  void commit() {
    close();
    // Checked again: the target may have become something else meanwhile.
    output_target(path_);
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0) fail(path_, "cannot replace", errno);
    committed_ = true;
  }

 private:
  std::filesystem::path path_;    // as the user named it, for messages
  std::filesystem::path target_;  // what is replaced: the file a symlink leads to
  std::filesystem::path temporary_;
  FilePtr file_;
  bool committed_ = false;
};

}  // namespace

Bytes read_file(const std::filesystem::path& path, std::uint64_t max_bytes, const SourcePos& where) {
  return read_whole<Bytes>(path, max_bytes, where);
}

std::string read_text_file(const std::filesystem::path& path, std::uint64_t max_bytes, const SourcePos& where) {
  return read_whole<std::string>(path, max_bytes, where);
}

InputFile::InputFile(const std::filesystem::path& path, std::uint64_t max_bytes) : path_(path) {
  fd_ = open_input(path, max_bytes, {}, size_);  // in the body: size_ is set up before
}

// fd_ always holds an open descriptor, since the constructor throws otherwise.
InputFile::~InputFile() { ::close(fd_); }

Bytes InputFile::read(std::uint64_t offset, std::size_t length) const {
  // Ordered so that offset + length is never computed: offset is checked against size_ first, then
  // length against what remains. With size 100, offset 90 and length 20, the read is refused
  // because 20 > 10.
  if (offset > size_ || length > size_ - offset)
    throw ToolError(SourcePos{path_.string()}, "ends before the " + std::to_string(length) + " bytes at offset " +
                                                   std::to_string(offset));
  Bytes data(length);
  // A short read here means the file shrank after it was opened.
  if (read_at(fd_, path_, offset, data.data(), length) != length)
    throw ToolError(SourcePos{path_.string()}, "ended while it was read");
  return data;
}

// Returns the path that will be replaced: the path itself when it is a regular file, or when it
// does not exist yet in an existing folder; the resolved file when it is a symlink to a regular
// file. Anything else throws.
std::filesystem::path output_target(const std::filesystem::path& path) {
  const SourcePos at{path.string()};
  if (path.empty()) throw ToolError(at, "an empty name is no file to write");
  struct stat st {};
  // lstat sees the symlink itself instead of following it.
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) fail(path, "cannot write", errno);
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    struct stat dir {};
    if (::stat(folder.c_str(), &dir) != 0)
      throw ToolError(at, "cannot write: the folder '" + folder.string() + "' does not exist");
    if (!S_ISDIR(dir.st_mode)) throw ToolError(at, "cannot write: '" + folder.string() + "' is not a folder");
    return path;
  }
  if (S_ISREG(st.st_mode)) return path;
  if (!S_ISLNK(st.st_mode)) throw ToolError(at, not_regular(st.st_mode));
  // A symlink: its file is replaced and the link kept, never the link
  // turned into a file.
  std::error_code ec;
  // canonical resolves every link in the chain and fails on one that leads nowhere.
  const std::filesystem::path real = std::filesystem::canonical(path, ec);
  if (ec) throw ToolError(at, "is a symlink that leads nowhere: " + ec.message());
  if (::stat(real.c_str(), &st) != 0) fail(path, "cannot write", errno);
  if (!S_ISREG(st.st_mode))
    throw ToolError(at, "is a symlink to '" + real.string() + "', which " + not_regular(st.st_mode));
  return real;
}

void check_output_folder(const std::filesystem::path& dir, bool force, std::string_view purpose,
                         std::string_view force_says) {
  std::error_code ec;
  const auto status = std::filesystem::status(dir, ec);
  // A folder that does not exist is accepted as it is.
  if (!std::filesystem::exists(status)) return;
  if (!std::filesystem::is_directory(status))
    throw ToolError(SourcePos{dir.string()}, "is not a directory " + std::string(purpose));
  if (!force && !std::filesystem::is_empty(dir, ec))
    throw ToolError(SourcePos{dir.string()}, "is not empty; " + std::string(force_says));
}

// Compares device and inode, so the same file reached through another name, a hard link or a
// symlink is caught; if either path cannot be stat-ed, the check does nothing.
void refuse_same_file(const std::filesystem::path& output, const std::filesystem::path& input) {
  struct stat out {}, in {};
  if (::stat(output.c_str(), &out) != 0 || ::stat(input.c_str(), &in) != 0) return;  // nothing to destroy
  if (out.st_dev == in.st_dev && out.st_ino == in.st_ino)
    throw ToolError(SourcePos{output.string()}, "is the input '" + input.string() + "' itself; refusing to overwrite it");
}

// If write or commit throws, PendingFile's destructor removes the temporary and the target stays
// as it was.
void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> data) {
  PendingFile file(path);
  file.write(data);
  file.commit();
}

void write_text_file(const std::filesystem::path& path, std::string_view text) {
  write_file(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// The temporary is closed before fill runs, so fill writes it by name itself; only after fill
// returns is it renamed over the target.
void write_file_with(const std::filesystem::path& path,
                     const std::function<void(const std::filesystem::path& temporary)>& fill) {
  PendingFile file(path);
  file.close();
  fill(file.temporary());
  file.commit();
}

// Flushes both the C++ and the C standard output and reports any write that was lost. errno is
// cleared first so that a stale value is not reported, and EIO is used when no call set it. The
// error states are cleared before the throw.
void finish_standard_output() {
  errno = 0;
  std::cout.flush();
  const bool lost = !std::cout || std::fflush(stdout) != 0 || std::ferror(stdout);
  if (lost) {
    const int error = errno != 0 ? errno : EIO;
    std::cout.clear();
    std::clearerr(stdout);
    fail("standard output", "cannot write", error);
  }
}

}  // namespace kelvo::toolkit
