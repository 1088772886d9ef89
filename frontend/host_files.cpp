/*
 * Host file access for the program's inputs and outputs. Inputs must be regular files within a
 * byte limit and are checked or read whole through open_input. Outputs are resolved by
 * output_target, written into a fresh temporary file beside the target and renamed over it, so a
 * failed write leaves the old file as it was; a path naming standard output skips the temporary.
 * Every failure throws HostFileError with a message naming the file.
 */
#include "frontend/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <random>

namespace kelvo::frontend {
namespace {

std::string quoted(const std::string& what, const std::string& path) { return what + " '" + path + "'"; }

std::string kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "is a directory";
  if (S_ISFIFO(mode)) return "is a FIFO";
  if (S_ISCHR(mode)) return "is a character device";
  if (S_ISBLK(mode)) return "is a block device";
  if (S_ISSOCK(mode)) return "is a socket";
  return "is something";
}

// Opens a regular file for reading without waiting on a FIFO's writer.
int open_input(const std::string& path, std::uint64_t max_bytes, const std::string& what, std::uint64_t& size) {
  // O_NONBLOCK keeps the open from waiting for a FIFO's writer; fstat then refuses the FIFO like
  // any other file that is not regular.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw HostFileError("cannot open " + quoted(what, path) + ": " + std::strerror(errno));
  struct stat st {};
  const bool stated = ::fstat(fd, &st) == 0;
  // errno is saved before close, which may change it.
  const int error = errno;
  if (!stated || !S_ISREG(st.st_mode)) {
    ::close(fd);
    if (!stated) throw HostFileError("cannot read " + quoted(what, path) + ": " + std::strerror(error));
    throw HostFileError(quoted(what, path) + " " + kind_of(st.st_mode) + ", not a regular file");
  }
  size = std::uint64_t(st.st_size);
  // The size is checked before anything is allocated for the bytes.
  if (size > max_bytes) {
    ::close(fd);
    throw HostFileError(quoted(what, path) + " is " + std::to_string(size) + " bytes, more than the " +
                        std::to_string(max_bytes) + " it may have");
  }
  return fd;
}

}  // namespace

void check_input(const std::string& path, std::uint64_t max_bytes, const std::string& what) {
  std::uint64_t size = 0;
  ::close(open_input(path, max_bytes, what, size));
}

std::vector<std::uint8_t> read_input(const std::string& path, std::uint64_t max_bytes, const std::string& what) {
  std::uint64_t size = 0;
  const int fd = open_input(path, max_bytes, what, size);
  // Sized from fstat: a file that grew since is read only up to that size.
  std::vector<std::uint8_t> bytes(std::size_t(size), 0);
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      throw HostFileError("cannot read " + quoted(what, path) + ": " + std::strerror(error));
    }
    if (n == 0) break;  // shrank while read: what is there
    got += std::size_t(n);
  }
  ::close(fd);
  bytes.resize(got);
  return bytes;
}

bool names_standard_output(const std::string& path) { return path == "-" || path == kStandardOutputPath; }

std::string output_target(const std::string& path, const std::string& what) {
  if (path.empty()) throw HostFileError("an empty name is no " + what);
  struct stat st {};
  // lstat, not stat, so a symlink is seen as itself.
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) throw HostFileError("cannot write " + quoted(what, path) + ": " + std::strerror(errno));
    const std::filesystem::path p(path);
    // A new file needs an existing folder; a bare name goes to the current one.
    const std::string folder = p.has_parent_path() ? p.parent_path().string() : ".";
    struct stat dir {};
    if (::stat(folder.c_str(), &dir) != 0 || !S_ISDIR(dir.st_mode))
      throw HostFileError("cannot write " + quoted(what, path) + ": the folder '" + folder + "' does not exist");
    return path;
  }
  if (S_ISREG(st.st_mode)) return path;
  if (!S_ISLNK(st.st_mode)) throw HostFileError(quoted(what, path) + " " + kind_of(st.st_mode) + ", not a regular file");
  // A symlink: the file it leads to is replaced, the link is kept.
  std::error_code ec;
  // canonical resolves the whole chain of links; returning it makes the later rename land on the
  // real file.
  const std::string real = std::filesystem::canonical(path, ec).string();
  if (ec) throw HostFileError(quoted(what, path) + " is a symlink that leads nowhere");
  if (::stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    throw HostFileError(quoted(what, path) + " leads to '" + real + "', which " + kind_of(st.st_mode) +
                        ", not a regular file");
  return real;
}

void refuse_same_file(const std::string& output, const std::string& input, const std::string& what) {
  struct stat out {}, in {};
  // When either file is missing, as an output not yet made, nothing is refused.
  if (::stat(output.c_str(), &out) != 0 || ::stat(input.c_str(), &in) != 0) return;
  // Device and inode match for the same file under any name, hard links included.
  if (out.st_dev == in.st_dev && out.st_ino == in.st_ino)
    throw HostFileError(quoted(what, output) + " is '" + input + "', which is being read; refusing to overwrite it");
}

void write_whole_file(const std::string& path, const std::string& what,
                      const std::function<void(const std::string& temporary)>& fill) {
  if (names_standard_output(path)) return fill(kStandardOutputPath);
  const std::filesystem::path target(output_target(path, what));
  // The temporary sits in the target's own folder, so the rename replaces the target in one step.
  const std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : ".";
  std::random_device seed;
  std::string temporary;
  int fd = -1;
  // Up to 16 random names are tried; after the loop errno holds the last open's failure.
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    std::string name(".");  // appended, not added: GCC 12 -O3 warns falsely on "." + string
    name += target.filename().string();
    name += ".tmp";
    name += std::to_string(seed() % 1000000);
    temporary = (dir / name).string();
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);  // never another's file
  }
  if (fd < 0) throw HostFileError("cannot write " + quoted(what, path) + ": " + std::strerror(errno));
  ::close(fd);
  // The empty temporary was closed at once and fill opens it by name; any exception, from fill or
  // the rename, removes it before going on.
  try {
    fill(temporary);
    if (std::rename(temporary.c_str(), target.c_str()) != 0)
      throw HostFileError("cannot write " + quoted(what, path) + ": " + std::strerror(errno));
  } catch (...) {
    ::unlink(temporary.c_str());
    throw;
  }
}

void write_whole_file(const std::string& path, const std::string& what, const std::vector<std::uint8_t>& bytes) {
  write_whole_file(path, what, [&](const std::string& temporary) {
    // Standard output is written where it stands, after what went before.
    const int fd = names_standard_output(temporary) ? ::dup(STDOUT_FILENO)
                                                    : ::open(temporary.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    // dup gives a descriptor of its own, so the close below leaves standard output open; a failed
    // open skips the loop.
    int error = fd < 0 ? errno : 0;
    for (std::size_t done = 0; error == 0 && done < bytes.size();) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) error = errno;
      else done += std::size_t(n);
    }
    // A close failure is reported only when no earlier error was.
    if (fd >= 0 && ::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) throw HostFileError("cannot write " + quoted(what, path) + ": " + std::strerror(error));
  });
}

void finish_standard_output() {
  // Cleared first so a stale errno is not reported; EIO is used when the failure set none.
  errno = 0;
  std::cout.flush();
  // Both the C++ stream and C stdio are flushed, as either may hold buffered output.
  const bool lost = !std::cout || std::fflush(stdout) != 0 || std::ferror(stdout);
  if (lost) {
    const int error = errno != 0 ? errno : EIO;
    // The error states are cleared before throwing so later writes are not refused for this
    // failure.
    std::cout.clear();
    std::clearerr(stdout);
    throw HostFileError(std::string("cannot write standard output: ") + std::strerror(error));
  }
}

}  // namespace kelvo::frontend
