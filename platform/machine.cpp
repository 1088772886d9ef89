#include "platform/machine.h"

#include <algorithm>
#include <array>

namespace kelvo::platform {

namespace {
// Restores the interrupt flag and handler depth when a handler returns or a
// run ends by exception inside it.
struct HandlerFrame {
  bool& flag;
  bool saved;
  int& depth;
  HandlerFrame(bool& f, bool new_value, int& d) : flag(f), saved(f), depth(d) {
    flag = new_value;
    ++depth;
  }
  ~HandlerFrame() {
    flag = saved;
    --depth;
  }
};

std::string hex4(unsigned v) {
  static const char* digits = "0123456789ABCDEF";
  std::string s(4, '0');
  for (int i = 3; i >= 0; --i, v >>= 4) s[std::size_t(i)] = digits[v & 15];
  return s;
}
}  // namespace

Machine::Machine(Clock::Mode mode) : clock_(mode), ports_(0x10000, nullptr) {
  attach_ports(0x20, 0x21, &pic_);
}

void Machine::attach_ports(std::uint16_t first, std::uint16_t last, PortDevice* device) {
  for (std::uint32_t p = first; p <= last; ++p) ports_[p] = device;
}

std::uint8_t Machine::in8(std::uint16_t port) {
  check_point(costs.port);
  PortDevice* d = ports_[port];
  const std::uint8_t value = d ? d->port_in(port) : 0xFF;  // an empty bus floats high
  reschedule();  // a read may have changed what a device waits for (port 60h)
  return value;
}

void Machine::out8(std::uint16_t port, std::uint8_t value) {
  check_point(costs.port);
  if (PortDevice* d = ports_[port]) d->port_out(port, value);
  reschedule();
}

void Machine::out16(std::uint16_t port, std::uint16_t value) {
  out8(port, std::uint8_t(value));
  out8(std::uint16_t(port + 1), std::uint8_t(value >> 8));
}

void Machine::poll_port(std::uint16_t port, std::uint8_t mask, std::uint8_t want) {
  for (;;) {
    if ((in8(port) & mask) == want) return;
    PortDevice* d = ports_[port];
    if (!d) throw MachineFault("polling port " + hex4(port) + "h, where no device answers");
    const Picos now = clock_.now();
    const Picos change = d->next_change(port, now);
    if (change > now) idle_until(change);
  }
}

std::uint16_t Machine::read16(FarPtr p) {
  return std::uint16_t(read8(p) | (read8(p.plus(1)) << 8));
}

void Machine::write16(FarPtr p, std::uint16_t v) {
  write8(p, std::uint8_t(v));
  write8(p.plus(1), std::uint8_t(v >> 8));
}

std::uint32_t Machine::read32(FarPtr p) {
  return std::uint32_t(read16(p)) | (std::uint32_t(read16(p.plus(2))) << 16);
}

void Machine::write32(FarPtr p, std::uint32_t v) {
  write16(p, std::uint16_t(v));
  write16(p.plus(2), std::uint16_t(v >> 16));
}

// The block functions go byte by byte through device windows (each access a
// check point, as the CPU's would be) and copy plain memory in runs. Where a
// stretch of those check points would find nothing to do, its bytes go to the
// device together and its time is spent at once: the same writes, the same
// time, the same interrupts.
void Machine::read_block(FarPtr p, std::span<std::uint8_t> out) {
  const std::uint32_t lin = Memory::checked_linear(p, std::uint32_t(out.size()));
  for (std::uint32_t i = 0; i < out.size();) {
    const std::uint32_t a = lin + i;
    const std::uint32_t left = std::uint32_t(out.size()) - i;
    if (const std::uint32_t run = memory_.plain_run(a, left)) {
      const auto from = memory_.ram(a, run);
      std::copy(from.begin(), from.end(), out.begin() + i);
      i += run;
      continue;
    }
    MemoryMappedDevice* d = memory_.device_at(a);
    if (const std::uint32_t quiet = quiet_check_points(costs.mmio, memory_.device_run(a, left))) {
      spend_quiet(costs.mmio, quiet);
      for (std::uint32_t k = 0; k < quiet; ++k) out[i + k] = d->mem_read(a + k);
      i += quiet;
      continue;
    }
    check_point(costs.mmio);
    out[i] = d->mem_read(a);
    ++i;
  }
}

void Machine::write_block(FarPtr p, std::span<const std::uint8_t> in) {
  const std::uint32_t lin = Memory::checked_linear(p, std::uint32_t(in.size()));
  for (std::uint32_t i = 0; i < in.size();) {
    const std::uint32_t a = lin + i;
    const std::uint32_t left = std::uint32_t(in.size()) - i;
    if (const std::uint32_t run = memory_.plain_run(a, left)) {
      std::copy_n(in.begin() + i, run, memory_.ram(a, run).begin());
      i += run;
      continue;
    }
    MemoryMappedDevice* d = memory_.device_at(a);
    if (const std::uint32_t quiet = quiet_check_points(costs.mmio, memory_.device_run(a, left))) {
      spend_quiet(costs.mmio, quiet);
      d->mem_write_run(a, in.subspan(i, quiet));
      i += quiet;
      continue;
    }
    check_point(costs.mmio);
    d->mem_write(a, in[i]);
    ++i;
  }
}

void Machine::fill(FarPtr p, std::uint32_t count, std::uint8_t value) {
  const std::uint32_t lin = Memory::checked_linear(p, count);
  std::array<std::uint8_t, 256> same;
  same.fill(value);
  for (std::uint32_t i = 0; i < count;) {
    const std::uint32_t a = lin + i;
    if (const std::uint32_t run = memory_.plain_run(a, count - i)) {
      const auto to = memory_.ram(a, run);
      std::fill(to.begin(), to.end(), value);
      i += run;
      continue;
    }
    MemoryMappedDevice* d = memory_.device_at(a);
    const std::uint32_t window = std::min<std::uint32_t>(memory_.device_run(a, count - i), same.size());
    if (const std::uint32_t quiet = quiet_check_points(costs.mmio, window)) {
      spend_quiet(costs.mmio, quiet);
      d->mem_write_run(a, std::span<const std::uint8_t>(same.data(), quiet));
      i += quiet;
      continue;
    }
    check_point(costs.mmio);
    d->mem_write(a, value);
    ++i;
  }
}

void Machine::sti() {
  if_ = true;
  // An sti lets a waiting interrupt in right after the next instruction; the
  // next check point delivers it.
}

FarPtr Machine::get_vector(std::uint8_t n) { return read_far(FarPtr{std::uint16_t(n * 4), 0}); }

void Machine::set_vector(std::uint8_t n, FarPtr target) { write32(FarPtr{std::uint16_t(n * 4), 0}, target.packed()); }

FarPtr Machine::install_native(std::uint16_t segment, std::string name, NativeHandler handler) {
  (void)name;
  auto it = next_native_offset_.find(segment);
  if (it == next_native_offset_.end())
    it = next_native_offset_.emplace(segment, segment == layout::kBiosSegment ? 0xF000 : 0x0010).first;
  const FarPtr p{it->second, segment};
  it->second = std::uint16_t(it->second + 16);
  const std::uint32_t lin = Memory::checked_linear(p);
  if (!memory_.device_at(lin)) memory_.ram(lin, 1)[0] = 0xCF;  // IRET
  natives_[lin] = std::move(handler);
  return p;
}

bool Machine::has_native(FarPtr p) const { return natives_.count(p.linear()) != 0; }

NativeHandler& Machine::handler_at(FarPtr p, std::uint8_t vector_for_message) {
  auto it = natives_.find(p.linear());
  if (it == natives_.end())
    throw MachineFault("interrupt " + hex4(vector_for_message).substr(2) + "h leads to " + hex4(p.seg) + ":" +
                       hex4(p.off) + ", where there is no code");
  return it->second;
}

void Machine::int86(std::uint8_t n, Regs& regs) {
  check_point(costs.service);
  NativeHandler& h = handler_at(get_vector(n), n);
  HandlerFrame frame(if_, false, handler_depth_);
  h(regs);
  reschedule();
}

void Machine::call_as_interrupt(FarPtr target, Regs& regs) {
  NativeHandler& h = handler_at(target, 0xFF);
  HandlerFrame frame(if_, if_, handler_depth_);
  h(regs);
  reschedule();
}

void Machine::add_timed_device(TimedDevice* device) {
  timed_.push_back(device);
  reschedule();
}

void Machine::remove_timed_device(TimedDevice* device) {
  std::erase(timed_, device);
  reschedule();
}

void Machine::run_devices() {
  if (running_devices_ || clock_.now() < next_due_) return;
  running_devices_ = true;
  struct Reset {
    bool& b;
    ~Reset() { b = false; }
  } reset{running_devices_};
  const Picos now = clock_.now();
  for (TimedDevice* d : timed_)
    if (d->next_event() <= now) d->run_until(now);
  // Asked after they all ran: what one device did to another (a retrace
  // listener queueing a key) is included.
  next_due_ = next_device_event();
}

void Machine::deliver_interrupts() {
  while (if_ && pic_.has_deliverable()) {
    const auto line = pic_.acknowledge();
    if (!line) return;
    const std::uint8_t vector = std::uint8_t(8 + *line);
    NativeHandler& h = handler_at(get_vector(vector), vector);
    HandlerFrame frame(if_, false, handler_depth_);
    Regs r;
    h(r);
  }
}

std::uint32_t Machine::quiet_check_points(Picos cost, std::uint32_t wanted) const {
  // Real time moves by itself; an interrupt already deliverable goes first.
  if (clock_.mode() != Clock::Mode::Virtual || (if_ && pic_.has_deliverable())) return 0;
  const Picos now = clock_.now();
  if (now >= next_due_) return 0;  // the next check point asks the devices
  if (cost == 0) return wanted;
  // The k-th check point from now happens at now + k * cost; it is quiet
  // while that is before next_due_.
  const Picos quiet = (next_due_ - 1 - now) / cost;
  return quiet < Picos(wanted) ? std::uint32_t(quiet) : wanted;
}

void Machine::spend_quiet(Picos cost, std::uint32_t count) {
  check_points_ += count;
  clock_.spend(cost * Picos(count));
}

Picos Machine::next_device_event() const {
  Picos next = TimedDevice::kNever;
  for (const TimedDevice* d : timed_) next = std::min(next, d->next_event());
  return next;
}

void Machine::idle_until(Picos t) {
  for (;;) {
    check_point(0);
    const Picos now = clock_.now();
    if (now >= t) return;
    Picos next = t;
    for (TimedDevice* d : timed_) next = std::min(next, std::max(d->next_event(), now));
    clock_.wait_until(next);
  }
}

}  // namespace kelvo::platform
