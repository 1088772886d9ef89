#include "platform/vga/vga.h"

#include <algorithm>

namespace kelvo::platform {

namespace {
using Wide = unsigned __int128;
}  // namespace

Vga::Vga(Machine& machine) : m_(machine), bios_(machine, *this) {
  m_.attach_ports(0x3B4, 0x3B5, this);
  m_.attach_ports(0x3BA, 0x3BA, this);
  m_.attach_ports(0x3C0, 0x3CF, this);
  m_.attach_ports(0x3D4, 0x3D5, this);
  m_.attach_ports(0x3DA, 0x3DA, this);
  m_.memory().map(0xA0000, 0x20000, this);
  m_.add_timed_device(this);
  // The power-on self test leaves the adapter in mode 3 with the default
  // palette, as DOS finds it.
  bios_.power_on();
  retime();
}

std::array<std::uint8_t, Vga::kTextPageBytes> Vga::text_page() const {
  std::array<std::uint8_t, kTextPageBytes> page{};
  for (std::uint32_t i = 0; i < kTextPageBytes; ++i) page[i] = memory_.peek(int(i & 1), i & ~1u);
  return page;
}

void Vga::render(Frame& out) const {
  scanout_.render(regs_, memory_, timing_, retrace_count_, out);
}

// --- beam position -----------------------------------------------------------

Vga::BeamPosition Vga::beam_at(Picos t) const {
  t = std::max(t, anchor_time_);  // a caller's "now" taken just before a retime
  const std::uint64_t elapsed =
      std::uint64_t(Wide(t - anchor_time_) * timing_.dot_clock_hz / Wide(kPicosPerSecond));
  BeamPosition b;
  b.dot = anchor_dot_ + elapsed;
  const std::uint64_t in_frame = b.dot % timing_.frame_dots();
  b.line = int(in_frame / std::uint64_t(timing_.line_dots));
  b.column_dot = int(in_frame % std::uint64_t(timing_.line_dots));
  return b;
}

// The first moment the beam has reached `dot`: the ceiling of its time, so
// that beam_at(time_of_dot(d)).dot >= d and one picosecond earlier < d.
Picos Vga::time_of_dot(std::uint64_t dot) const {
  if (dot <= anchor_dot_) return anchor_time_;
  const Wide num = Wide(dot - anchor_dot_) * kPicosPerSecond;
  const Wide hz = timing_.dot_clock_hz;
  return anchor_time_ + Picos((num + hz - 1) / hz);
}

void Vga::retime() {
  ++changes_;
  const VideoTiming next = timing_from(regs_.crtc, regs_.seq, regs_.misc);
  const Picos now = m_.now();
  if (next == timing_ && scheduled_) return;
  scheduled_ = true;
  // The counters keep their place across a timing change, clipped to the new
  // frame: the line and dot the beam was on stay where it is.
  const BeamPosition b = beam_at(now);
  const int line = std::min(b.line, next.total_lines - 1);
  const int column = std::min(b.column_dot, next.line_dots - 1);
  timing_ = next;
  anchor_time_ = now;
  anchor_dot_ = std::uint64_t(line) * std::uint64_t(timing_.line_dots) + std::uint64_t(column);
  schedule_next_retrace(now);
}

void Vga::schedule_next_retrace(Picos now) {
  const std::uint64_t frame = timing_.frame_dots();
  const std::uint64_t start_in_frame =
      std::uint64_t(timing_.retrace_start_line) * std::uint64_t(timing_.line_dots);
  const BeamPosition b = beam_at(now);
  std::uint64_t dot = b.dot - b.dot % frame + start_in_frame;
  while (time_of_dot(dot) <= now) dot += frame;
  next_retrace_dot_ = dot;
  next_retrace_time_ = time_of_dot(dot);
  m_.reschedule();
}

void Vga::run_until(Picos now) {
  while (next_retrace_time_ <= now) {
    ++retrace_count_;
    next_retrace_dot_ += timing_.frame_dots();
    next_retrace_time_ = time_of_dot(next_retrace_dot_);
    // The state is ready for the next retrace before the listener runs: it
    // may render, queue keys or end the run by throwing.
    if (listener_) listener_();
  }
}

std::uint8_t Vga::input_status_1(Picos now) const {
  const BeamPosition b = beam_at(now);
  const bool retrace =
      b.line >= timing_.retrace_start_line && b.line < timing_.retrace_start_line + timing_.retrace_lines;
  const bool disabled = b.line >= timing_.display_lines || b.column_dot >= timing_.display_dots;
  return std::uint8_t((retrace ? 0x08 : 0) | (disabled ? 0x01 : 0));
}

// The next moment bit 3 flips, or the vertical display area begins or ends
// (so a poll of bit 0 also moves on); the horizontal flips of bit 0 within
// the display area are not reported.
Picos Vga::next_change(std::uint16_t port, Picos now) {
  if ((port & 0xFF) != 0xDA && (port & 0xFF) != 0xBA) return now;
  const BeamPosition b = beam_at(now);
  const std::uint64_t frame_start = b.dot - b.dot % timing_.frame_dots();
  const auto at_line = [&](int line) {
    return frame_start + std::uint64_t(line) * std::uint64_t(timing_.line_dots);
  };
  const std::uint64_t candidates[] = {
      at_line(timing_.retrace_start_line),
      at_line(timing_.retrace_start_line + timing_.retrace_lines),
      at_line(timing_.display_lines),
      frame_start + timing_.frame_dots(),
  };
  Picos best = time_of_dot(frame_start + timing_.frame_dots());
  for (std::uint64_t dot : candidates) {
    const Picos t = time_of_dot(dot);
    if (t > now) best = std::min(best, t);
  }
  return best;
}

// --- ports -------------------------------------------------------------------

bool Vga::crtc_port(std::uint16_t port, std::uint16_t colour_port) const {
  const bool colour = regs_.misc.colour_ports();
  return port == colour_port ? colour : port == std::uint16_t(colour_port - 0x20) && !colour;
}

std::uint8_t Vga::port_in(std::uint16_t port) {
  switch (port) {
    case 0x3C0:
      return regs_.attr.index;
    case 0x3C1:
      return regs_.attr.read_data();
    case 0x3C2:
      return 0x00;  // input status 0: no switch sense, no CRT interrupt
    case 0x3C4:
      return regs_.seq.index;
    case 0x3C5:
      return regs_.seq.read_data();
    case 0x3C6:
      return regs_.dac.mask;
    case 0x3C7:
      return regs_.dac.state();
    case 0x3C8:
      return regs_.dac.write_index;
    case 0x3C9:
      return regs_.dac.read_data();
    case 0x3CC:
      return regs_.misc.value;
    case 0x3CE:
      return regs_.gc.index;
    case 0x3CF:
      return regs_.gc.read_data();
    default:
      break;
  }
  if (crtc_port(port, 0x3D4)) return regs_.crtc.index;
  if (crtc_port(port, 0x3D5)) return regs_.crtc.read_data();
  if (crtc_port(port, 0x3DA)) {
    regs_.attr.reset_flip_flop();
    return input_status_1(m_.now());
  }
  return 0xFF;
}

void Vga::port_out(std::uint16_t port, std::uint8_t value) {
  // Index writes alone change nothing on screen; every other write may. The
  // attribute controller's 3C0h is both, and its index carries the palette
  // enable bit, so it always counts.
  const std::uint16_t low = port & 0xFF;
  if (low != 0xC4 && low != 0xCE && low != 0xC7 && low != 0xC8 && low != 0xD4 && low != 0xB4) ++changes_;
  switch (port) {
    case 0x3C0:
      regs_.attr.write(value);
      return;
    case 0x3C2:
      regs_.misc.value = value;
      retime();
      return;
    case 0x3C4:
      regs_.seq.index = value & 0x07;
      return;
    case 0x3C5:
      regs_.seq.write_data(value);
      if (regs_.seq.index == 1) retime();
      return;
    case 0x3C6:
      regs_.dac.mask = value;
      return;
    case 0x3C7:
      regs_.dac.set_read_index(value);
      return;
    case 0x3C8:
      regs_.dac.set_write_index(value);
      return;
    case 0x3C9:
      regs_.dac.write_data(value);
      return;
    case 0x3CE:
      regs_.gc.index = value & 0x0F;
      return;
    case 0x3CF:
      regs_.gc.write_data(value);
      return;
    default:
      break;
  }
  if (crtc_port(port, 0x3D4)) {
    regs_.crtc.index = value & 0x1F;
  } else if (crtc_port(port, 0x3D5)) {
    regs_.crtc.write_data(value);
    retime();
  }
}

// --- memory ------------------------------------------------------------------

std::uint8_t Vga::mem_read(std::uint32_t linear) {
  const std::uint32_t offset = linear - regs_.gc.window_base();
  if (offset >= regs_.gc.window_size() || !regs_.misc.ram_enabled()) return 0xFF;
  return memory_.host_read(offset, regs_.seq, regs_.gc);
}

void Vga::mem_write(std::uint32_t linear, std::uint8_t value) {
  const std::uint32_t offset = linear - regs_.gc.window_base();
  if (offset >= regs_.gc.window_size() || !regs_.misc.ram_enabled()) return;
  ++changes_;
  memory_.host_write(offset, value, regs_.seq, regs_.gc);
}

void Vga::mem_write_run(std::uint32_t linear, std::span<const std::uint8_t> values) {
  if (!regs_.misc.ram_enabled()) return;
  // The part of the run inside the window; the rest goes nowhere, as a byte's would.
  const std::uint64_t base = regs_.gc.window_base(), end = base + regs_.gc.window_size();
  const std::uint64_t from = std::max<std::uint64_t>(linear, base);
  const std::uint64_t to = std::min<std::uint64_t>(std::uint64_t(linear) + values.size(), end);
  if (from >= to) return;
  changes_ += to - from;
  memory_.host_write_run(std::uint32_t(from - base), values.subspan(std::size_t(from - linear), std::size_t(to - from)),
                         regs_.seq, regs_.gc);
}

}  // namespace kelvo::platform
