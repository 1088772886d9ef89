/*
 * Builds the machine first and then each device in member order, each setting up its own ports and
 * handlers. boot() then fills the rest of the vector table, writes the BIOS data area, sets text
 * mode 3 through int 10h and prints the prompt and command line with int 10h teletype calls.
 */
#include "platform/pc.h"

#include <string_view>

namespace kelvo::platform {

namespace {
// Offset from segment 0040h: 413h becomes 0040:0013.
constexpr FarPtr bda_at(std::uint32_t linear) { return FarPtr{std::uint16_t(linear - bda::kBase), 0x40}; }
constexpr std::uint32_t kEquipment = 0x410;   // word: diskette, FPU, 80x25 colour
constexpr std::uint32_t kMemorySize = 0x413;  // word: KiB of conventional memory
constexpr std::uint32_t kHardDisks = 0x475;
}  // namespace

PC::PC(const PcOptions& options)
    : machine(options.clock_mode),
      vga(machine),
      pit(machine, options),
      keyboard(machine, options),
      cmos(machine, options),
      dos(machine, options),
      sound(machine, options.sound) {
  boot(options);
}

void PC::boot(const PcOptions& options) {
  Machine& m = machine;
  const FarPtr iret = m.install_native(layout::kBiosSegment, "bios iret", [](Regs&) {});
  const FarPtr unexpected_irq =
      m.install_native(layout::kBiosSegment, "bios unexpected irq", [&m](Regs&) { m.out8(0x20, 0x20); });
  // Only null vectors are filled, so handlers the devices installed while being built stay.
  // Vectors 08h-0Fh are IRQ 0-7 and get a handler that sends a non-specific EOI.
  for (int n = 0; n < 256; ++n) {
    const auto v = std::uint8_t(n);
    if (m.get_vector(v).is_null()) m.set_vector(v, n >= 0x08 && n <= 0x0F ? unexpected_irq : iret);
  }
  m.set_vector(0x00, m.install_native(layout::kBiosSegment, "bios divide error",
                                      [](Regs&) -> void { throw MachineFault("divide error"); }));

  m.write16(bda_at(kEquipment), 0x0023);
  m.write16(bda_at(kMemorySize), 640);
  m.write8(bda_at(kHardDisks), 1);
  // The BIOS sets its tick count from the real-time clock at boot.
  const std::uint64_t ticks = std::uint64_t(cmos.seconds_of_day()) * kPitInputHz / 65536;
  m.write32(bda_at(bda::kTimerTicks), std::uint32_t(ticks));
  m.write8(bda_at(bda::kTimerOverflow), 0);

  Regs mode;
  mode.ax = 0x0003;
  m.int86(0x10, mode);

  auto type = [&m](std::string_view text) {
    for (char c : text) {
      Regs t;
      // AH 0Eh is teletype output with the character in AL; BX 0007 is page 0, attribute 7.
      t.ax = std::uint16_t(0x0E00 | std::uint8_t(c));
      t.bx = 0x0007;
      m.int86(0x10, t);
    }
  };
  type("\r\nKelvo DOS Version 6.22\r\n\r\nC:\\KELVO>");
  type(options.command_line);
}

}  // namespace kelvo::platform
