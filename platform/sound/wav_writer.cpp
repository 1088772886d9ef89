// Host door: writes the WAV file on the host.
#include "platform/sound/wav_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace kelvo::platform {

namespace {
constexpr std::size_t kHeaderBytes = 44;
using Header = std::array<std::uint8_t, kHeaderBytes>;

void put16(Header& h, std::size_t at, std::uint32_t v) {
  h[at] = std::uint8_t(v & 0xFF);
  h[at + 1] = std::uint8_t((v >> 8) & 0xFF);
}
void put32(Header& h, std::size_t at, std::uint32_t v) {
  put16(h, at, v & 0xFFFF);
  put16(h, at + 2, v >> 16);
}

Header make_header(const CardFormat& format, std::uint64_t data_bytes) {
  Header h{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0};
  const auto data = std::uint32_t(data_bytes);  // never more than kMaxDataBytes
  put32(h, 4, 36 + data);
  put16(h, 22, format.channels);
  put32(h, 24, format.rate_hz);
  put32(h, 28, format.rate_hz * format.frame_bytes());
  put16(h, 32, format.frame_bytes());
  put16(h, 34, format.bits);
  h[36] = 'd'; h[37] = 'a'; h[38] = 't'; h[39] = 'a';
  put32(h, 40, data);
  return h;
}
}  // namespace

WavWriter::WavWriter(std::string path) : path_(std::move(path)) {
  fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    failure_ = std::strerror(errno);
    return;
  }
  struct stat st {};
  streaming_ = ::fstat(fd_, &st) == 0 && !S_ISREG(st.st_mode) && ::lseek(fd_, 0, SEEK_CUR) < 0;
  if (!streaming_) write_header();
}

WavWriter::~WavWriter() { finish(); }

void WavWriter::fail(const std::string& why) {
  if (failure_.empty()) failure_ = why;
}

void WavWriter::write_streaming_header() {
  const Header h = make_header(format_, kMaxDataBytes);  // "as long as it goes on"
  for (std::size_t done = 0; done < h.size();) {
    const ssize_t n = ::write(fd_, h.data() + done, h.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(std::strerror(errno));
    done += std::size_t(n);
  }
}

void WavWriter::write_all(const std::uint8_t* data, std::size_t size) {
  // Samples go behind those already written, at an offset of our own: the
  // header's pwrite never moves what the file thinks its position is.
  off_t at = off_t(kHeaderBytes + data_bytes_);
  while (size > 0) {
    const ssize_t n = streaming_ ? ::write(fd_, data, size) : ::pwrite(fd_, data, size, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(std::strerror(errno));
    data += n;
    at += n;
    size -= std::size_t(n);
  }
}

void WavWriter::write_header() {
  if (streaming_) return;
  const Header h = make_header(format_, data_bytes_);
  std::size_t done = 0;
  while (done < h.size()) {
    const ssize_t n = ::pwrite(fd_, h.data() + done, h.size() - done, off_t(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(std::strerror(errno));
    done += std::size_t(n);
  }
}

void WavWriter::played(const CardFormat& format, std::span<const std::uint8_t> bytes) {
  if (fd_ < 0 || !ok()) return;
  if (!have_format_ || (!(format == format_) && !streaming_)) {
    // Starts again in the new format: the old samples are cut off.
    format_ = format;
    have_format_ = true;
    data_bytes_ = 0;
    if (!streaming_ && ::ftruncate(fd_, off_t(kHeaderBytes)) != 0) return fail(std::strerror(errno));
  }
  if (!(format == format_)) return;
  if (streaming_ && data_bytes_ == 0) write_streaming_header();
  // Whole frames only, so the file stays a WAV of whole frames whatever happens.
  const std::uint64_t room = kMaxDataBytes - data_bytes_;
  std::size_t take = bytes.size();
  if (take > room) take = std::size_t(room - room % std::max<std::uint32_t>(1, format_.frame_bytes()));
  const auto before = off_t(kHeaderBytes + data_bytes_);
  write_all(bytes.data(), take);
  if (!ok()) {
    // What did arrive of this block is dropped: the file ends where the
    // header says, at the last whole block.
    if (!streaming_ && ::ftruncate(fd_, before) != 0) {}  // best effort: the header is what counts
  } else {
    data_bytes_ += take;
    if (take < bytes.size()) fail("the recording reached the 4 GB a WAV file can hold");
  }
  write_header();
}

void WavWriter::finish() {
  if (fd_ < 0) return;
  write_header();
  if (::close(fd_) != 0) fail(std::strerror(errno));
  fd_ = -1;
}

}  // namespace kelvo::platform
