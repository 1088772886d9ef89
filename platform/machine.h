// The processor's view of the emulated PC: address space, I/O bus, interrupt
// flag and vectors, the interrupt controller, and the check points at which
// time passes and pending interrupts run.
//
// The program is native code, so "the processor" is a contract: the program
// reaches the hardware only through this object. Every port access, every
// access to a device window in memory, every BIOS or DOS call and every wait
// is a check point: it costs a little machine time, brings the timed devices
// up to date, and runs the handler of any deliverable interrupt (when the
// interrupt flag is set) on the program's own thread. So a handler never runs
// at the same time as the main flow, exactly as on one CPU.
//
// Interrupt vectors hold real far pointers in the table at 0000:0000. Native
// handlers (the BIOS's, DOS's and the program's own) are given addresses by
// install_native(); an interrupt through a vector looks the address up. A
// vector that points at no handler is a MachineFault.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/devices.h"
#include "platform/memory.h"
#include "platform/pic.h"
#include "platform/types.h"

namespace kelvo::platform {

using NativeHandler = std::function<void(Regs&)>;

// Machine time each kind of check point costs. Tests may raise a cost to let
// a slow operation span timer ticks.
struct Costs {
  Picos port = kPicosPerMicro;           // one ISA I/O cycle, roughly
  Picos mmio = kPicosPerMicro / 10;      // one byte through a device window
  Picos service = 20 * kPicosPerMicro;   // a BIOS or DOS call
  Picos file_read_per_kib = 0;           // extra cost of DOS reads, per KiB read
};

// Where fixed things live in the address space.
namespace layout {
inline constexpr std::uint16_t kDosSegment = 0x0070;    // DOS's own entry points
inline constexpr std::uint16_t kEnvironmentSegment = 0x0FD0;  // DOS environment block, 512 bytes
inline constexpr std::uint16_t kPspSegment = 0x0FF0;    // the program segment prefix
inline constexpr std::uint16_t kCodeSegment = 0x1000;   // the program's handlers
inline constexpr std::uint16_t kDataSegment = 0x1800;   // the program's static data
inline constexpr std::uint16_t kBiosSegment = 0xF000;   // BIOS entry points and ROM font
}  // namespace layout

class Machine {
 public:
  explicit Machine(Clock::Mode mode = Clock::Mode::Virtual);
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  Clock& clock() { return clock_; }
  Memory& memory() { return memory_; }
  Pic& pic() { return pic_; }
  Costs costs;

  // --- I/O bus -------------------------------------------------------------
  void attach_ports(std::uint16_t first, std::uint16_t last, PortDevice* device);
  std::uint8_t in8(std::uint16_t port);
  void out8(std::uint16_t port, std::uint8_t value);
  // out dx, ax: the low byte to port, the high byte to port + 1.
  void out16(std::uint16_t port, std::uint16_t value);
  // Poll `port` until (value & mask) == want, as a tight `in` loop would,
  // letting time jump to the port's next possible change.
  void poll_port(std::uint16_t port, std::uint8_t mask, std::uint8_t want);

  // --- memory (device windows are check points) ------------------------------
  // Inline, like check_point(): the program's byte accesses.
  std::uint8_t read8(FarPtr p) {
    const std::uint32_t lin = Memory::checked_linear(p);
    if (MemoryMappedDevice* d = memory_.device_at(lin)) {
      check_point(costs.mmio);
      return d->mem_read(lin);
    }
    return memory_.plain_byte(lin);
  }
  void write8(FarPtr p, std::uint8_t v) {
    const std::uint32_t lin = Memory::checked_linear(p);
    if (MemoryMappedDevice* d = memory_.device_at(lin)) {
      check_point(costs.mmio);
      d->mem_write(lin, v);
      return;
    }
    memory_.plain_byte(lin) = v;
  }
  std::uint16_t read16(FarPtr p);
  void write16(FarPtr p, std::uint16_t v);
  std::uint32_t read32(FarPtr p);
  void write32(FarPtr p, std::uint32_t v);
  FarPtr read_far(FarPtr p) { return FarPtr::from_packed(read32(p)); }
  // Linear block moves from p onwards (as rep movsb with a normalised pointer).
  void read_block(FarPtr p, std::span<std::uint8_t> out);
  void write_block(FarPtr p, std::span<const std::uint8_t> in);
  void fill(FarPtr p, std::uint32_t count, std::uint8_t value);

  // --- interrupts --------------------------------------------------------------
  bool interrupts_enabled() const { return if_; }
  void cli() { if_ = false; }
  void sti();
  FarPtr get_vector(std::uint8_t n);
  void set_vector(std::uint8_t n, FarPtr target);
  // Give a native handler an address in `segment`; an IRET byte is stored there.
  FarPtr install_native(std::uint16_t segment, std::string name, NativeHandler handler);
  bool has_native(FarPtr p) const;
  // Software interrupt (int n): a check point, flags pushed, IF cleared, the
  // vector's handler called, flags popped (iret).
  void int86(std::uint8_t n, Regs& regs);
  void int86(std::uint8_t n) {
    Regs r;
    int86(n, r);
  }
  // pushf; call far target: chaining to a saved handler. IF is not changed on
  // entry; the handler's iret restores the pushed flags.
  void call_as_interrupt(FarPtr target, Regs& regs);
  void raise_irq(int line) { pic_.raise(line); }

  // --- time ------------------------------------------------------------------
  void add_timed_device(TimedDevice* device);
  // For a device that goes away before the machine (a front end's limit).
  void remove_timed_device(TimedDevice* device);
  // A check point of the given cost. Inline: most find nothing to do.
  void check_point(Picos cost) {
    ++check_points_;
    clock_.spend(cost);
    if (clock_.now() >= next_due_) run_devices();
    if (if_ && pic_.any_unmasked_request()) deliver_interrupts();
  }
  // A timed device's next_event() may have come earlier by other means than
  // port I/O or a service (a key from the host, a card started): the next
  // check point asks every device again.
  void reschedule() { next_due_ = 0; }
  // Let time pass until t, running devices and interrupts on the way.
  void idle_until(Picos t);
  // The earliest next_event() of the timed devices (kNever when none has
  // anything to do): a service that waits for an interrupt (int 16h 00h)
  // idles to here rather than spinning.
  Picos next_device_event() const;
  Picos now() const { return clock_.now(); }
  std::uint64_t check_point_count() const { return check_points_; }

  // Depth of interrupt handlers currently running (0 = main flow).
  int handler_depth() const { return handler_depth_; }

 private:
  void run_devices();
  void deliver_interrupts();
  // How many of the next `wanted` check points of `cost` would find nothing
  // to do: no device due by then, no interrupt deliverable, virtual time.
  // Accesses through a device window that many bytes long may go to the
  // device together, with the time of their check points spent at once.
  std::uint32_t quiet_check_points(Picos cost, std::uint32_t wanted) const;
  void spend_quiet(Picos cost, std::uint32_t count);
  NativeHandler& handler_at(FarPtr p, std::uint8_t vector_for_message);

  Clock clock_;
  Memory memory_;
  Pic pic_;
  bool if_ = true;
  std::vector<PortDevice*> ports_;  // 65536 entries
  std::vector<TimedDevice*> timed_;
  std::map<std::uint32_t, NativeHandler> natives_;
  std::map<std::uint16_t, std::uint16_t> next_native_offset_;
  std::uint64_t check_points_ = 0;
  int handler_depth_ = 0;
  bool running_devices_ = false;
  // No timed device is due before this time. Port I/O, services and
  // reschedule() reset it to 0, so that every path by which a device's next
  // event can come earlier makes the next check point ask them all; check
  // points between (the many display memory accesses) skip the devices.
  Picos next_due_ = 0;
};

}  // namespace kelvo::platform
