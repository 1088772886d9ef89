#include "kit/gus_kit.h"

#include <algorithm>

#include "kit/detection.h"

namespace kelvo::kit {

namespace {
constexpr std::uint16_t kPitChannel0 = 0x40, kPitCommand = 0x43, kPicCommand = 0x20;
constexpr std::uint8_t kPitMode3 = 0x36, kEndOfInterrupt = 0x20;
constexpr std::uint32_t kPitHz = 1193182;
constexpr std::uint16_t kDivisorAtRelease = 0xFFFF;
constexpr std::uint8_t kActiveVoices14 = 0xC0 | 13;
constexpr std::uint8_t kRunWithDac = 0x03;
// Mix control: bit 0 turns the line input off (always, here), bit 1 the line output.
constexpr std::uint8_t kLineOutOn = 0x01, kLineOutOff = 0x03;
constexpr std::uint32_t kInstrumentBytes = 65;
}  // namespace

GusKit::GusKit(Machine& machine) : m_(machine), card_(machine), player_(machine, card_) {
  handler_entry_ = m_.install_native(layout::kCodeSegment, "gus timer", [this](Regs&) { timer_handler(); });
}

std::uint16_t GusKit::divisor_for(std::uint16_t tempo) {
  // tempo x 2 / 5 Hz, or twice that where the divisor would not fit 16 bits.
  const std::uint32_t ticks_x5 = std::uint32_t(tempo) * (halves_ticks(tempo) ? 4 : 2);
  return std::uint16_t(std::min<std::uint32_t>(kPitHz * 5 / ticks_x5, 0xFFFF));
}

bool GusKit::probe(std::uint16_t port) {
  m_.cli();
  const auto found = probe_gus(m_, port);
  if (found) {
    port_ = *found;
    card_.set_port(*found);
    // Reset once more and come up with 14 silent voices, the DAC running
    // and the line output still off.
    card_.write8(0x4C, 0x00);
    card_.mix_control(kLineOutOff);
    card_.write8(0x0E, kActiveVoices14);
    for (int v = 0; v < 32; ++v) {
      card_.select_voice(v);
      card_.write8(0x00, 0x03);
      card_.write8(0x0D, 0x03);
      card_.write16(0x09, 0);
    }
    card_.write8(0x4C, kRunWithDac);
  }
  m_.sti();
  return found.has_value();
}

void GusKit::program_pit(std::uint16_t divisor) {
  divisor_ = divisor;
  m_.out8(kPitCommand, kPitMode3);
  m_.out8(kPitChannel0, std::uint8_t(divisor));
  m_.out8(kPitChannel0, std::uint8_t(divisor >> 8));
}

void GusKit::hook_timer() {
  if (!found()) return;
  m_.cli();
  saved_vector_ = m_.get_vector(0x08);
  m_.set_vector(0x08, handler_entry_);
  running_sum_ = 0;
  odd_interrupt_ = false;
  timer_tempo_ = 125;
  program_pit(0x5D37);
  if (master_volume_ == 0) master_volume_ = 64;
  hooked_ = true;
  m_.sti();
}

void GusKit::load_module(std::uint16_t module_segment, std::uint32_t extent_bytes) {
  if (!found()) return;
  m_.cli();
  const std::uint32_t base = std::uint32_t(module_segment) << 4;
  const std::uint32_t extent = std::min(extent_bytes, Memory::kSize - std::min(base, Memory::kSize));
  auto module = m_.memory().ram(base, extent);
  const auto inside = [&](std::uint32_t at, std::uint32_t n) { return at <= extent && n <= extent - at; };
  const auto u16 = [&](std::uint32_t at) { return std::uint32_t(module[at] | (module[at + 1] << 8)); };
  const auto u32 = [&](std::uint32_t at) { return u16(at) | (u16(at + 2) << 16); };
  const auto put32 = [&](std::uint32_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) module[at + std::uint32_t(i)] = std::uint8_t(v >> (8 * i));
  };
  const auto resolve = [&](std::uint32_t at, std::uint32_t* offset) {
    const std::uint32_t linear = (u16(at + 2) << 4) + u16(at);
    if (linear < base || linear - base >= extent) return false;
    *offset = linear - base;
    return true;
  };
  std::uint32_t table = 0;
  const std::uint32_t count = inside(0, 0x4C) ? module[0x3A] : 0;
  const bool have_table = count && resolve(0x3B, &table);
  std::uint32_t address = 0;  // A, the card's DRAM
  for (std::uint32_t i = 0; have_table && i < count; ++i) {
    const std::uint32_t rec = table + kInstrumentBytes * i;
    if (!inside(rec, kInstrumentBytes)) break;
    const std::uint32_t length = u32(rec + 0x32), loop_end = u32(rec + 0x3D);
    std::uint32_t sample = 0;
    const bool have_sample = resolve(rec + 0x2E, &sample);
    // 1. The kind: 8 for a loop, whose ends move by A; a loop end whose low
    // 16 bits are 0 counts as no loop.
    module[rec] = 0;
    if ((loop_end & 0xFFFF) != 0) {
      module[rec] = 8;
      put32(rec + 0x39, u32(rec + 0x39) + address);
      put32(rec + 0x3D, loop_end + address);
    }
    // 2. The sample pointer becomes the card address.
    put32(rec + 0x2E, address);
    // 3. The bytes, signed, into DRAM; the length becomes the last byte's address.
    if (length != 0) {
      const std::uint32_t n = have_sample ? std::min(length, extent - sample) : 0;
      for (std::uint32_t k = 0; k < n && address + k < (1u << 20); ++k)
        card_.poke(address + k, std::uint8_t(module[sample + k] ^ 0x80));
      put32(rec + 0x32, address + length - 1);
      address += length;
    }
    // 4. The pitch table: the nearest of the 16 finetune rates.
    const std::uint16_t rate = std::uint16_t(u16(rec + 0x36));
    const std::uint16_t chosen = GusPlayer::kFinetuneRates[GusPlayer::nearest_finetune(rate)];
    module[rec + 0x36] = std::uint8_t(chosen);
    module[rec + 0x37] = std::uint8_t(chosen >> 8);
  }
  player_.set_module(base, extent);
  player_.set_pan_table({5, 10, 10, 5, 5, 10, 10, 5});
  m_.sti();
}

void GusKit::set_volume(std::uint16_t volume) {
  if (!found() || volume > 64) return;
  m_.cli();
  master_volume_ = volume;
  player_.set_master_volume(volume);
  m_.sti();
}

void GusKit::start_song() {
  if (!hooked_) return;
  m_.cli();
  player_.start();
  player_.set_master_volume(master_volume_);
  timer_tempo_ = player_.tempo();
  odd_interrupt_ = false;
  program_pit(divisor_for(timer_tempo_));
  card_.mix_control(kLineOutOn);
  m_.sti();
}

void GusKit::stop_song() {
  if (!found()) return;
  m_.cli();
  player_.stop();
  m_.sti();
}

void GusKit::release() {
  if (!found()) return;
  m_.cli();
  if (hooked_) {
    m_.set_vector(0x08, saved_vector_);
    program_pit(kDivisorAtRelease);
    hooked_ = false;
  }
  card_.mix_control(kLineOutOff);
  m_.sti();
}

void GusKit::timer_handler() {
  ++interrupts_;
  if (player_.playing()) {
    // At tempos 32 to 45 the PIT runs twice as fast: every second interrupt.
    odd_interrupt_ = !odd_interrupt_;
    if (!halves_ticks(timer_tempo_) || odd_interrupt_) {
      player_.tick();
      if (player_.tempo() != timer_tempo_) {
        timer_tempo_ = player_.tempo();
        odd_interrupt_ = false;
        program_pit(divisor_for(timer_tempo_));
      }
    }
  }
  const std::uint32_t sum = std::uint32_t(running_sum_) + divisor_;
  running_sum_ = std::uint16_t(sum);
  if (sum > 0xFFFF) {
    // The BIOS's handler keeps the time of day; it acknowledges the PIC.
    ++chained_;
    m_.sti();
    Regs regs;
    m_.call_as_interrupt(saved_vector_, regs);
    return;
  }
  m_.out8(kPicCommand, kEndOfInterrupt);
  m_.sti();
}

}  // namespace kelvo::kit
