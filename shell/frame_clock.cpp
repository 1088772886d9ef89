// Frame pacing on the vertical retrace, and the 50 Hz timer that polls the
// sound while the main flow is away from frame_wait.
#include "shell/shell.h"
#include "display/display.h"
#include "music/music.h"

namespace kelvo {

namespace {
constexpr std::uint16_t kInputStatus = 0x3DA;
constexpr std::uint8_t kVerticalRetrace = 0x08;
constexpr std::uint16_t kPitChannel0 = 0x40;
constexpr std::uint16_t kPitCommand = 0x43;
constexpr std::uint8_t kPitChannel0Mode3 = 0x36;  // channel 0, low then high byte, mode 3
constexpr std::uint16_t kPicCommand = 0x20;
constexpr std::uint8_t kEndOfInterrupt = 0x20;
constexpr std::uint16_t kTimerDivisor50Hz = 0x5D37;  // 1193182 / 23863 = 50.001 Hz
// What the program leaves in the PIT at exit: 65535, not the BIOS's 65536
// (written as 0). The original does this and we keep it.
constexpr std::uint16_t kTimerDivisorAtExit = 0xFFFF;

bool is_dsmi_card(std::uint8_t card) { return card != kCardGus && card != kCardNone; }
}  // namespace

void Shell::frame_wait(std::uint16_t count) {
  for (std::uint16_t pass = 0; pass < count; ++pass) {
    if (frame_work_on) {
      display_.draw_clock(0);
      music_.sound_poll();
      if (fades_off()) return;
    }
    // A pass ends at the start of a fresh retrace: first out of any retrace
    // we may be in, then into the next one.
    m_.poll_port(kInputStatus, kVerticalRetrace, 0);
    m_.poll_port(kInputStatus, kVerticalRetrace, kVerticalRetrace);
  }
}

void Shell::install_timer() {
  if (!is_dsmi_card(sound_card_id())) return;
  auto& m = m_;
  m.cli();
  tick_accumulator = 0;
  background_tick = 0;
  saved_timer_vector = m.get_vector(0x08);
  m.set_vector(0x08, timer_handler_entry_);
  m.out8(kPitCommand, kPitChannel0Mode3);
  timer_divisor = kTimerDivisor50Hz;
  m.out8(kPitChannel0, std::uint8_t(timer_divisor));
  m.out8(kPitChannel0, std::uint8_t(timer_divisor >> 8));
  m.sti();
}

void Shell::remove_timer() {
  if (!is_dsmi_card(sound_card_id())) return;
  auto& m = m_;
  m.cli();
  m.set_vector(0x08, saved_timer_vector);
  m.out8(kPitCommand, kPitChannel0Mode3);
  m.out8(kPitChannel0, std::uint8_t(kTimerDivisorAtExit));
  m.out8(kPitChannel0, std::uint8_t(kTimerDivisorAtExit >> 8));
  m.sti();
}

void Shell::timer_handler() {
  auto& m = m_;
  // Polled first, with interrupts still off and the PIC not yet acknowledged.
  if (background_tick) music_.sound_poll();
  const std::uint32_t sum = std::uint32_t(tick_accumulator) + timer_divisor;
  tick_accumulator = std::uint16_t(sum);
  if (sum > 0xFFFF) {
    // Every 65536 PIT counts the BIOS's handler runs, so the time of day
    // keeps its 18.2 Hz pace; it acknowledges the PIC itself.
    m.sti();
    platform::Regs regs;
    m.call_as_interrupt(saved_timer_vector, regs);
    return;
  }
  m.out8(kPicCommand, kEndOfInterrupt);
  m.sti();
}

}  // namespace kelvo
