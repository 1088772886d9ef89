/*
 * Emulates the AT's two DMA controllers as port registers plus a pull path for a sound card. Port
 * writes go to write_register or the page table, filling each channel's base and current address
 * and count one byte at a time through a per-controller flip-flop. pull copies memory into the
 * caller's buffer, advances the address and lowers the count, then at terminal count sets a status
 * bit and either reloads from the base values or masks the channel. Register reads first call
 * before_read, so the device can pull up to the present before a count or status is reported.
 */
#include "platform/sound/dma.h"

#include <algorithm>

namespace kelvo::platform {

namespace {
// Page register port of each channel.
constexpr std::array<std::uint16_t, 8> kPagePort{0x87, 0x83, 0x81, 0x82, 0x8F, 0x8B, 0x89, 0x8A};
}  // namespace

DmaController::DmaController(Machine& machine) : m_(machine) {
  m_.attach_ports(0x00, 0x0F, this);
  m_.attach_ports(0x81, 0x8F, this);
  m_.attach_ports(0xC0, 0xDF, this);
}

// Byte channels use page:address directly. Word channels drop the page's bit 0 and double the
// address: page 03h with address 8000h gives 20000h | 10000h = 30000h.
std::uint32_t DmaController::physical(int channel) const {
  const Channel& c = ch_[std::size_t(channel)];
  if (channel < 4) return (std::uint32_t(c.page) << 16) | c.address;
  // Word channels: the address counts words inside a 128 KB page.
  return (std::uint32_t(c.page & 0xFE) << 16) | (std::uint32_t(c.address) << 1);
}

std::uint32_t DmaController::bytes_to_terminal_count(int channel) const {
  // The count register holds units minus one, so a count of FFFFh means 65536 units, and twice
  // that many bytes on channels 4-7.
  const std::uint32_t units = std::uint32_t(ch_[std::size_t(channel)].count) + 1;
  return channel < 4 ? units : units * 2;
}

std::size_t DmaController::pull(int channel, std::span<std::uint8_t> out) {
  Channel& c = ch_[std::size_t(channel)];
  if (c.masked) return 0;
  const bool words = channel >= 4;
  const std::uint32_t unit = words ? 2 : 1;
  std::size_t done = 0;
  // The loop ends once the buffer cannot hold a whole unit, so an odd trailing byte on a word
  // channel is left untouched and is not counted.
  while (done + unit <= out.size()) {
    // Move a run up to terminal count or the end of the controller's page,
    // where a real 8237 wraps its address inside the page.
    const std::uint32_t units_left = std::uint32_t(c.count) + 1;
    // At address FFF0h only 16 units fit before the page boundary. The 16-bit add further down
    // then wraps the address to 0 without touching the page register.
    const std::uint32_t page_left = 0x10000u - c.address;
    const std::uint32_t want = std::uint32_t((out.size() - done) / unit);
    const std::uint32_t run = std::min({units_left, page_left, want});
    const std::uint32_t lin = physical(channel);
    const std::uint32_t bytes = run * unit;
    // A run that would reach past the end of memory reads as FFh bytes.
    if (lin + bytes > Memory::kSize) {
      std::fill(out.begin() + std::ptrdiff_t(done), out.begin() + std::ptrdiff_t(done + bytes), std::uint8_t(0xFF));
    } else {
      const auto src = m_.memory().ram(lin, bytes);
      std::copy(src.begin(), src.end(), out.begin() + std::ptrdiff_t(done));
    }
    done += bytes;
    c.address = std::uint16_t(c.address + run);
    // On the terminal-count run, count minus (count + 1) wraps the count to FFFFh before any
    // reload.
    c.count = std::uint16_t(c.count - run);
    if (run == units_left) {
      // Channels 0-3 report in the first controller's status byte and channels 4-7 in the
      // second's, each at bit channel & 3.
      terminal_count_bits_[words] |= std::uint8_t(1u << (channel & 3));
      if (auto_init(channel)) {
        c.address = c.base_address;
        c.count = c.base_count;
      } else {
        c.masked = true;
        break;
      }
    }
  }
  return done;
}

bool DmaController::write_register(int controller, int reg, std::uint8_t value) {
  const int first = controller * 4;
  // Even registers hold addresses and odd registers hold counts, two per channel. A write sets
  // both the base and the current value, so auto-init later reloads the last programmed value. One
  // flip-flop per controller, shared by reads and writes, picks the low byte first and the high
  // byte second.
  if (reg < 8) {
    Channel& c = ch_[std::size_t(first + reg / 2)];
    bool& ff = flip_flop_[std::size_t(controller)];
    std::uint16_t& base = (reg & 1) ? c.base_count : c.base_address;
    std::uint16_t& cur = (reg & 1) ? c.count : c.address;
    base = ff ? std::uint16_t((base & 0x00FF) | (value << 8)) : std::uint16_t((base & 0xFF00) | value);
    cur = base;
    ff = !ff;
    return true;
  }
  switch (reg) {
    case 0x0A: ch_[std::size_t(first + (value & 3))].masked = (value & 4) != 0; return true;
    case 0x0B: ch_[std::size_t(first + (value & 3))].mode = value; return true;
    case 0x0C: flip_flop_[std::size_t(controller)] = false; return true;
    // Master clear also clears the status bits and masks all four channels.
    case 0x0D:
      flip_flop_[std::size_t(controller)] = false;
      terminal_count_bits_[std::size_t(controller)] = 0;
      for (int i = 0; i < 4; ++i) ch_[std::size_t(first + i)].masked = true;
      return true;
    case 0x0E:
      for (int i = 0; i < 4; ++i) ch_[std::size_t(first + i)].masked = false;
      return true;
    case 0x0F:
      for (int i = 0; i < 4; ++i) ch_[std::size_t(first + i)].masked = (value >> i) & 1;
      return true;
    default: return false;  // 08h command, 09h request: nothing to do for a sound card
  }
}

std::uint8_t DmaController::read_register(int controller, int reg) {
  // This runs on every register read, including reads of the status byte.
  if (before_read) before_read();
  if (reg < 8) {
    const Channel& c = ch_[std::size_t(controller * 4 + reg / 2)];
    bool& ff = flip_flop_[std::size_t(controller)];
    const std::uint16_t v = (reg & 1) ? c.count : c.address;
    const std::uint8_t out = ff ? std::uint8_t(v >> 8) : std::uint8_t(v);
    ff = !ff;
    return out;
  }
  // Reading the status returns the terminal-count bits and clears them.
  if (reg == 0x08) {
    const std::uint8_t tc = terminal_count_bits_[std::size_t(controller)];
    terminal_count_bits_[std::size_t(controller)] = 0;
    return tc;
  }
  return 0xFF;
}

std::uint8_t DmaController::port_in(std::uint16_t port) {
  if (port <= 0x0F) return read_register(0, port);
  // The second controller's registers sit on even ports, so C4h is register 2 (channel 5's
  // address). Odd ports read FFh.
  if (port >= 0xC0) return (port & 1) ? 0xFF : read_register(1, (port - 0xC0) / 2);
  // Page ports not listed in the table, such as 84h, read FFh.
  for (std::size_t ch = 0; ch < 8; ++ch)
    if (kPagePort[ch] == port) return ch_[ch].page;
  return 0xFF;
}

void DmaController::port_out(std::uint16_t port, std::uint8_t value) {
  if (port <= 0x0F) {
    write_register(0, port, value);
  } else if (port >= 0xC0) {
    if ((port & 1) == 0) write_register(1, (port - 0xC0) / 2, value);
  } else {
    for (std::size_t ch = 0; ch < 8; ++ch)
      if (kPagePort[ch] == port) ch_[ch].page = value;
  }
}

}  // namespace kelvo::platform
