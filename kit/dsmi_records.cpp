/*
 * Converts the kit's two records between their byte layouts in emulated memory and plain structs.
 * DsmiCardRecord goes through a 46-byte buffer with one block read or write, and its 16-bit fields
 * are built low byte first. MixerOptions goes field by field through the machine's 16- and 32-bit
 * accessors.
 */
#include "kit/dsmi_records.h"

#include <algorithm>

namespace kelvo::kit {

std::string DsmiCardRecord::name_text() const {
  // Text ends at the first zero byte; if none of the 32 bytes is zero, all 32 become the text.
  const auto end = std::find(name.begin(), name.end(), '\0');
  return std::string(name.begin(), end);
}

void DsmiCardRecord::set_name(std::string_view text) {
  // The fill pads with zeros and at most 31 characters are copied, so the last byte always stays
  // zero; a 40-character text keeps its first 31.
  name.fill('\0');
  std::copy_n(text.begin(), std::min(text.size(), name.size() - 1), name.begin());
}

DsmiCardRecord DsmiCardRecord::read(Machine& m, FarPtr at) {
  std::array<std::uint8_t, kSize> b{};
  m.read_block(at, b);
  // Little-endian: the bytes 34h, 12h at o give 1234h.
  const auto w = [&](std::size_t o) { return std::uint16_t(b[o] | (b[o + 1] << 8)); };
  DsmiCardRecord r;
  r.card_id = b[0x00];
  r.version = w(0x01);
  // All 32 bytes are copied as they are, so a name read here may have no terminating zero;
  // name_text copes with that.
  std::copy_n(b.begin() + 0x03, 32, reinterpret_cast<std::uint8_t*>(r.name.data()));
  r.port = w(0x23);
  r.irq = b[0x25];
  r.dma = b[0x26];
  r.min_rate_hz = w(0x27);
  r.max_rate_hz = w(0x29);
  r.stereo = b[0x2B];
  r.has_mixer = b[0x2C];
  r.sample_bytes = b[0x2D];
  return r;
}

void DsmiCardRecord::write(Machine& m, FarPtr at) const {
  // The fields below cover every byte from 00h to 2Dh, so none of the zero fill survives into
  // memory.
  std::array<std::uint8_t, kSize> b{};
  const auto w = [&](std::size_t o, std::uint16_t v) {
    b[o] = std::uint8_t(v);
    b[o + 1] = std::uint8_t(v >> 8);
  };
  b[0x00] = card_id;
  w(0x01, version);
  std::copy_n(reinterpret_cast<const std::uint8_t*>(name.data()), 32, b.begin() + 0x03);
  w(0x23, port);
  b[0x25] = irq;
  b[0x26] = dma;
  w(0x27, min_rate_hz);
  w(0x29, max_rate_hz);
  b[0x2B] = stereo;
  b[0x2C] = has_mixer;
  b[0x2D] = sample_bytes;
  m.write_block(at, b);
}

MixerOptions MixerOptions::read(Machine& m, FarPtr at) {
  MixerOptions o;
  o.rate_hz = m.read16(at);
  o.option_bits = m.read16(at.plus(0x02));
  o.work_segment = m.read16(at.plus(0x04));
  // The physical address is 32 bits wide, which pushes the buffer size to 0Ah.
  o.work_physical = m.read32(at.plus(0x06));
  o.buffer_bytes = m.read16(at.plus(0x0A));
  o.max_block_bytes = m.read16(at.plus(0x0C));
  return o;
}

void MixerOptions::write(Machine& m, FarPtr at) const {
  m.write16(at, rate_hz);
  m.write16(at.plus(0x02), option_bits);
  m.write16(at.plus(0x04), work_segment);
  m.write32(at.plus(0x06), work_physical);
  m.write16(at.plus(0x0A), buffer_bytes);
  m.write16(at.plus(0x0C), max_block_bytes);
}

}  // namespace kelvo::kit
