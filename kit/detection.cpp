#include "kit/detection.h"

#include "kit/gus_player.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kelvo::kit {

namespace {

constexpr std::array<std::uint16_t, 6> kSbPorts{0x220, 0x240, 0x210, 0x230, 0x250, 0x260};
constexpr std::array<int, 4> kIrqCandidates{2, 3, 5, 7};
constexpr std::array<int, 3> kDmaCandidates{0, 1, 3};
constexpr int kDspPolls = 256;  // a DSP answers within a few microseconds

std::optional<std::uint16_t> find_dsp(Machine& m) {
  for (std::uint16_t port : kSbPorts)
    if (dsp_reset(m, port)) return port;
  return std::nullopt;
}

std::uint16_t dsp_version(Machine& m, std::uint16_t port) {
  dsp_write(m, port, 0xE1);
  const auto major = dsp_read(m, port);
  const auto minor = dsp_read(m, port);
  if (!major || !minor) return 0;
  return std::uint16_t((*major << 8) | *minor);
}

// Hooks an interrupt line for the length of a test: vector and mask bit
// saved, the line unmasked, both put back at the end. Interrupts stay as
// the caller had them.
class ScopedIrqHook {
 public:
  ScopedIrqHook(Machine& m, int line, std::function<void()> on_irq) : m_(m), line_(line) {
    const bool was_enabled = m_.interrupts_enabled();
    m_.cli();
    saved_vector_ = m_.get_vector(std::uint8_t(8 + line));
    const std::uint8_t mask = m_.in8(0x21);
    saved_masked_ = (mask >> line) & 1;
    m_.set_vector(std::uint8_t(8 + line), m_.install_native(layout::kCodeSegment, "sb irq test",
                                                            [this, on_irq = std::move(on_irq)](Regs&) {
                                                              on_irq();
                                                              m_.out8(0x20, 0x20);
                                                            }));
    m_.out8(0x21, std::uint8_t(mask & ~(1u << line)));
    if (was_enabled) m_.sti();
  }
  ~ScopedIrqHook() {
    const bool was_enabled = m_.interrupts_enabled();
    m_.cli();
    const std::uint8_t mask = m_.in8(0x21);
    m_.out8(0x21, std::uint8_t((mask & ~(1u << line_)) | (saved_masked_ << line_)));
    m_.set_vector(std::uint8_t(8 + line_), saved_vector_);
    if (was_enabled) m_.sti();
  }
  ScopedIrqHook(const ScopedIrqHook&) = delete;
  ScopedIrqHook& operator=(const ScopedIrqHook&) = delete;

 private:
  Machine& m_;
  int line_;
  FarPtr saved_vector_;
  std::uint8_t saved_masked_ = 0;
};

// Which line rings when the DSP is asked for an interrupt (command F2h).
std::optional<std::uint8_t> find_irq(Machine& m, std::uint16_t port) {
  int fired = -1;
  std::vector<std::unique_ptr<ScopedIrqHook>> hooks;
  for (const int line : kIrqCandidates)
    hooks.push_back(std::make_unique<ScopedIrqHook>(m, line, [&fired, line] {
      if (fired < 0) fired = line;
    }));
  const bool was_enabled = m.interrupts_enabled();
  m.sti();
  dsp_write(m, port, 0xF2);
  m.idle_until(m.now() + 100 * kPicosPerMicro);
  m.in8(std::uint16_t(port + 0x0E));  // acknowledge at the DSP
  if (!was_enabled) m.cli();
  hooks.clear();
  if (fired < 0) return std::nullopt;
  return std::uint8_t(fired);
}

// Which 8-bit channel a two-byte single-cycle transfer runs on: the one that
// reaches terminal count. The transfer reads the interrupt table, harmlessly.
std::optional<std::uint8_t> find_dma(Machine& m, std::uint16_t port, std::uint8_t irq) {
  // Each test transfer ends with the card's interrupt.
  ScopedIrqHook hook(m, irq, [&m, port] { m.in8(std::uint16_t(port + 0x0E)); });
  dsp_write(m, port, 0xD3);  // speaker off: the test stays silent
  dsp_write(m, port, 0x40);
  dsp_write(m, port, 0xD3);  // time constant: about 22 kHz
  for (int ch : kDmaCandidates) {
    m.out8(0x0A, std::uint8_t(0x04 | ch));
    m.out8(0x0C, 0);
    m.out8(0x0B, std::uint8_t(0x48 | ch));  // single mode, read from memory
    m.out8(std::uint16_t(ch * 2), 0);
    m.out8(std::uint16_t(ch * 2), 0);
    m.out8(std::uint16_t(ch * 2 + 1), 1);  // two bytes
    m.out8(std::uint16_t(ch * 2 + 1), 0);
    static constexpr std::array<std::uint16_t, 4> kPage{0x87, 0x83, 0x81, 0x82};
    m.out8(kPage[std::size_t(ch)], 0);
    m.in8(0x08);  // forget earlier terminal counts
    m.out8(0x0A, std::uint8_t(ch));
    dsp_write(m, port, 0x14);
    dsp_write(m, port, 0x01);
    dsp_write(m, port, 0x00);
    m.idle_until(m.now() + 200 * kPicosPerMicro);
    const std::uint8_t status = m.in8(0x08);
    m.out8(0x0A, std::uint8_t(0x04 | ch));
    m.in8(std::uint16_t(port + 0x0E));
    if (status & (1u << ch)) return std::uint8_t(ch);
  }
  return std::nullopt;
}

DsmiCardRecord sb_family_record(std::uint8_t id, std::string_view name, std::uint16_t port, std::uint16_t version) {
  DsmiCardRecord r;
  r.card_id = id;
  r.version = version;
  r.set_name(name);
  r.port = port;
  r.min_rate_hz = 4000;
  r.max_rate_hz = id == 6 ? 44100 : 22050;
  r.stereo = id == 1 ? 0 : 1;
  r.has_mixer = id == 1 ? 0 : 1;
  r.sample_bytes = id == 6 ? 2 : 1;
  return r;
}

}  // namespace

bool dsp_reset(Machine& m, std::uint16_t port) {
  m.out8(std::uint16_t(port + 6), 1);
  m.idle_until(m.now() + 3 * kPicosPerMicro);
  m.out8(std::uint16_t(port + 6), 0);
  for (int i = 0; i < kDspPolls; ++i)
    if (m.in8(std::uint16_t(port + 0x0E)) & 0x80) return m.in8(std::uint16_t(port + 0x0A)) == 0xAA;
  return false;
}

void dsp_write(Machine& m, std::uint16_t port, std::uint8_t value) {
  for (int i = 0; i < kDspPolls; ++i)
    if ((m.in8(std::uint16_t(port + 0x0C)) & 0x80) == 0) break;
  m.out8(std::uint16_t(port + 0x0C), value);
}

std::optional<std::uint8_t> dsp_read(Machine& m, std::uint16_t port) {
  for (int i = 0; i < kDspPolls; ++i)
    if (m.in8(std::uint16_t(port + 0x0E)) & 0x80) return m.in8(std::uint16_t(port + 0x0A));
  return std::nullopt;
}

int probe_sb(Machine& m, FarPtr record) {
  const auto port = find_dsp(m);
  if (!port) return 1;
  const std::uint16_t version = dsp_version(m, *port);
  const auto irq = find_irq(m, *port);
  if (!irq) return 2;
  DsmiCardRecord r = sb_family_record(1, "Sound Blaster", *port, version);
  r.irq = *irq;
  r.dma = 1;
  r.write(m, record);
  return 0;
}

int probe_sbpro(Machine& m, FarPtr record) {
  const auto port = find_dsp(m);
  if (!port) return 1;
  const std::uint16_t version = dsp_version(m, *port);
  if (version < 0x0300) return 3;
  const auto irq = find_irq(m, *port);
  if (!irq) return 2;
  const auto dma = find_dma(m, *port, *irq);
  dsp_reset(m, *port);
  if (!dma) return 4;
  DsmiCardRecord r = sb_family_record(2, "Sound Blaster Pro", *port, version);
  r.irq = *irq;
  r.dma = *dma;
  r.write(m, record);
  return 0;
}

int probe_sb16(Machine& m, FarPtr record) {
  const auto port = find_dsp(m);
  if (!port) return 1;
  const std::uint16_t version = dsp_version(m, *port);
  if (version < 0x0400) return 3;
  m.out8(std::uint16_t(*port + 4), 0x80);
  const std::uint8_t irq_bits = m.in8(std::uint16_t(*port + 5));
  m.out8(std::uint16_t(*port + 4), 0x81);
  const std::uint8_t dma_bits = m.in8(std::uint16_t(*port + 5));
  std::uint8_t irq = 0;
  if (irq_bits & 0x01) irq = 2;
  else if (irq_bits & 0x02) irq = 5;
  else if (irq_bits & 0x04) irq = 7;
  else return 2;
  // The driver plays 16-bit samples on the high channel.
  std::uint8_t dma = 0;
  for (int ch = 7; ch >= 5 && !dma; --ch)
    if (dma_bits & (1u << ch)) dma = std::uint8_t(ch);
  if (!dma) return 4;
  DsmiCardRecord r = sb_family_record(6, "Sound Blaster 16", *port, version);
  r.irq = irq;
  r.dma = dma;
  r.write(m, record);
  return 0;
}

int probe_pas(Machine& m, FarPtr record) {
  // The board revision bits of the interrupt control register do not take
  // what is written to them; on an empty bus everything floats high.
  const std::uint8_t v = m.in8(0x0B8B);
  if (v == 0xFF) return 1;
  m.out8(0x0B8B, std::uint8_t(v ^ 0xE0));
  const std::uint8_t w = m.in8(0x0B8B);
  m.out8(0x0B8B, v);
  if (w != v) return 1;
  const std::uint8_t chip = m.in8(0xEC03);
  const std::uint8_t jumpers = m.in8(0xF389);
  DsmiCardRecord r;
  if (chip == 0xFF) {
    r.card_id = 3;
    r.set_name("Pro Audio Spectrum");
  } else if (chip & 0x08) {
    r.card_id = 5;
    r.set_name("Pro Audio Spectrum 16");
  } else {
    r.card_id = 4;
    r.set_name("Pro Audio Spectrum+");
  }
  r.version = std::uint16_t(v >> 5);
  r.port = 0x388;
  r.irq = std::uint8_t(jumpers & 0x0F);
  r.dma = std::uint8_t(jumpers >> 4);
  r.min_rate_hz = 3000;
  r.max_rate_hz = 44100;
  r.stereo = 1;
  r.has_mixer = 1;
  r.sample_bytes = r.card_id == 5 ? 2 : 1;
  r.write(m, record);
  return 0;
}

std::uint16_t ultrasnd_port(Machine& m) {
  // The environment block's segment lies at PSP:2Ch; its strings end with an
  // empty one. Bounded: a broken block ends the search, not the machine.
  const std::uint16_t env = m.read16(FarPtr{0x2C, layout::kPspSegment});
  if (env == 0) return 0;
  std::string entry;
  for (std::uint32_t off = 0; off < 0x8000; ++off) {
    const FarPtr at{std::uint16_t(off), env};
    if (std::uint32_t(env) * 16 + off >= Memory::kSize) break;
    const char c = char(m.read8(at));
    if (c != '\0') {
      entry.push_back(c);
      continue;
    }
    if (entry.empty()) break;
    if (entry.rfind("ULTRASND=", 0) == 0) {
      unsigned port = 0;
      for (char d : entry.substr(9)) {
        const int digit = (d >= '0' && d <= '9') ? d - '0' : (d >= 'A' && d <= 'F') ? d - 'A' + 10 : (d >= 'a' && d <= 'f') ? d - 'a' + 10 : -1;
        if (digit < 0 || port > 0xFFF) break;
        port = port * 16 + unsigned(digit);
      }
      return std::uint16_t(port);
    }
    entry.clear();
  }
  return 0;
}

std::optional<std::uint16_t> probe_gus(Machine& m, std::uint16_t port) {
  std::array<std::uint16_t, 6> ports{0x210, 0x220, 0x230, 0x240, 0x250, 0x260};
  std::size_t count = ports.size();
  if (port == 0) port = ultrasnd_port(m);
  if (port != 0) {
    ports[0] = port;
    count = 1;
  }
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint16_t p = ports[i];
    // Reset the GF1 and let it run, then see whether its DRAM keeps two
    // bytes: an empty port answers FFh to everything.
    Gf1Ports card(m);
    card.set_port(p);
    card.write8(0x4C, 0x00);
    card.write8(0x4C, 0x01);
    card.poke(0, 0xAA);
    card.poke(1, 0x55);
    if (card.peek(0) == 0xAA && card.peek(1) == 0x55) return p;
  }
  return std::nullopt;
}

}  // namespace kelvo::kit
