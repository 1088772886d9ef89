// Host door: writes the WAV file on the host.
#include "platform/sound/wav_writer.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

namespace kelvo::platform {

namespace {
constexpr std::uint64_t kHeaderBytes = 44;

void put16(std::array<char, 44>& h, std::size_t at, std::uint32_t v) {
  h[at] = char(v & 0xFF);
  h[at + 1] = char((v >> 8) & 0xFF);
}
void put32(std::array<char, 44>& h, std::size_t at, std::uint32_t v) {
  put16(h, at, v & 0xFFFF);
  put16(h, at + 2, v >> 16);
}
}  // namespace

WavWriter::WavWriter(std::string path) : path_(std::move(path)), out_(path_, std::ios::binary | std::ios::trunc) {
  ok_ = bool(out_);
  if (ok_) write_header();
}

WavWriter::~WavWriter() { finish(); }

void WavWriter::write_header() {
  std::array<char, 44> h{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0};
  const std::uint32_t data = std::uint32_t(std::min<std::uint64_t>(data_bytes_, 0xFFFFFFFFu - 36));
  put32(h, 4, 36 + data);
  put16(h, 22, format_.channels);
  put32(h, 24, format_.rate_hz);
  put32(h, 28, format_.rate_hz * format_.frame_bytes());
  put16(h, 32, format_.frame_bytes());
  put16(h, 34, format_.bits);
  h[36] = 'd'; h[37] = 'a'; h[38] = 't'; h[39] = 'a';
  put32(h, 40, data);
  out_.seekp(0);
  out_.write(h.data(), std::streamsize(h.size()));
  out_.seekp(0, std::ios::end);
}

void WavWriter::played(const CardFormat& format, std::span<const std::uint8_t> bytes) {
  if (!ok_ || finished_) return;
  if (!have_format_ || !(format == format_)) {
    format_ = format;
    have_format_ = true;
    data_bytes_ = 0;
    out_.seekp(kHeaderBytes);
  }
  out_.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  data_bytes_ += bytes.size();
}

void WavWriter::finish() {
  if (!ok_ || finished_) return;
  finished_ = true;
  write_header();
  out_.close();
  // A restart may have left bytes of an earlier format behind the data.
  std::error_code ignored;
  std::filesystem::resize_file(path_, kHeaderBytes + data_bytes_, ignored);
}

}  // namespace kelvo::platform
