#include "platform/pit.h"

#include "platform/pc_options.h"

namespace kelvo::platform {

namespace {
using u128 = unsigned __int128;
}

Pit::Pit(Machine& machine, const PcOptions& options) : m_(machine) {
  (void)options;
  m_.attach_ports(0x40, 0x43, this);
  m_.add_timed_device(this);
  // The BIOS left channel 0 in mode 3 with the count 0 (65536) at boot.
  restart(m_.now());
  const FarPtr entry = m_.install_native(layout::kBiosSegment, "bios timer", [this](Regs&) { bios_timer_handler(); });
  m_.set_vector(0x08, entry);
}

void Pit::restart(Picos now) {
  start_ = now;
  ticks_since_start_ = 0;
  counting_ = true;
  next_tick_ = tick_time(1);
  m_.reschedule();
}

Picos Pit::tick_time(std::uint64_t k) const {
  const u128 num = u128(k) * divisor_ * kPicosPerSecond;
  return start_ + Picos((num + kPitInputHz - 1) / kPitInputHz);
}

Picos Pit::next_event() const { return counting_ ? next_tick_ : kNever; }

void Pit::run_until(Picos now) {
  if (!counting_ || now < next_tick_) return;
  // The last tick k with tick_time(k) <= now: k * divisor * 10^12 <= elapsed * 1193182.
  const u128 reached = u128(now - start_) * kPitInputHz / (u128(divisor_) * kPicosPerSecond);
  std::uint64_t k = std::uint64_t(reached);
  if (!periodic() && ticks_since_start_ > 0) return;
  if (!periodic() && k > 1) k = 1;  // the one-shot modes raise OUT once, at the terminal count
  if (k > ticks_since_start_) {
    ticks_total_ += k - ticks_since_start_;
    ticks_since_start_ = k;
    // Ticks that pass while IRQ 0 is still pending merge into one request,
    // as they do on the 8259.
    m_.raise_irq(0);
  }
  next_tick_ = periodic() ? tick_time(ticks_since_start_ + 1) : kNever;
}

std::uint16_t Pit::current_count(Picos now) const {
  if (!counting_ || now < start_) return std::uint16_t(divisor_);
  const std::uint64_t clocks = std::uint64_t(u128(now - start_) * kPitInputHz / kPicosPerSecond);
  if (mode_ == 3 && divisor_ >= 2) {
    // Mode 3 counts down by two, twice per period.
    const std::uint32_t half = divisor_ / 2;
    return std::uint16_t(divisor_ - 2 * (clocks % half));
  }
  return std::uint16_t(divisor_ - clocks % divisor_);
}

std::uint8_t Pit::port_in(std::uint16_t port) {
  if (port != 0x40) return 0xFF;  // channels 1 and 2 are not modelled; 43h is write-only
  const std::uint16_t count = latched_ ? latch_ : current_count(m_.now());
  std::uint8_t value = 0;
  switch (access_) {
    case Access::Low: value = std::uint8_t(count); latched_ = false; break;
    case Access::High: value = std::uint8_t(count >> 8); latched_ = false; break;
    default:
      value = read_high_next_ ? std::uint8_t(count >> 8) : std::uint8_t(count);
      if (read_high_next_) latched_ = false;
      read_high_next_ = !read_high_next_;
      break;
  }
  return value;
}

void Pit::port_out(std::uint16_t port, std::uint8_t value) {
  if (port == 0x43) {
    if ((value >> 6) != 0) return;  // channels 1, 2 and read-back: not modelled
    const auto access = Access((value >> 4) & 3);
    if (access == Access::Latch) {
      if (!latched_) {
        latch_ = current_count(m_.now());
        latched_ = true;
        read_high_next_ = false;
      }
      return;
    }
    access_ = access;
    mode_ = std::uint8_t((value >> 1) & 7);
    if (mode_ > 5) mode_ = std::uint8_t(mode_ - 4);  // modes 6 and 7 are 2 and 3
    write_high_next_ = false;
    read_high_next_ = false;
    latched_ = false;
    counting_ = false;  // waits for its count
    return;
  }
  if (port != 0x40) return;
  std::uint32_t count = 0;
  switch (access_) {
    case Access::Low: count = value; break;
    case Access::High: count = std::uint32_t(value) << 8; break;
    default:
      if (!write_high_next_) {
        pending_low_ = value;
        write_high_next_ = true;
        return;
      }
      write_high_next_ = false;
      count = pending_low_ | (std::uint32_t(value) << 8);
      break;
  }
  divisor_ = count == 0 ? 65536 : count;
  restart(m_.now());
}

void Pit::bios_timer_handler() {
  const FarPtr ticks{std::uint16_t(bda::kTimerTicks - bda::kBase), 0x40};
  std::uint32_t count = m_.read32(ticks) + 1;
  if (count >= kBiosTicksPerDay) {
    count = 0;
    m_.write8(FarPtr{std::uint16_t(bda::kTimerOverflow - bda::kBase), 0x40}, 1);
  }
  m_.write32(ticks, count);
  // The user timer hook: an IRET unless someone chains there. A machine
  // built without the boot's vector table has nothing there to call.
  if (!m_.get_vector(0x1C).is_null()) m_.int86(0x1C);
  m_.out8(0x20, 0x20);
}

}  // namespace kelvo::platform
