/*
 * Emulates the BIOS keyboard services on the machine's memory and ports. The constructor sets up
 * the buffer pointers and flag bytes in the BIOS data area and points vectors 09h and 16h at
 * native handlers. Each IRQ 1 reads a byte from port 60h, pulses port 61h, lets process update the
 * flag bytes and store a translated word, then signals end of interrupt. Apart from the Pause
 * counter, all state lives in the data area, so a program's own changes to those bytes are what
 * the handlers read next. int 16h takes words from the head of the ring, idling the machine until
 * a device event when the ring is empty.
 */
#include "platform/keyboard_bios.h"

#include <algorithm>

#include "platform/keyboard_layout.h"
#include "platform/pc_options.h"

namespace kelvo::platform {

namespace {
constexpr std::uint8_t kRightShift = 0x01, kLeftShift = 0x02, kCtrl = 0x04, kAlt = 0x08;
constexpr std::uint8_t kScrollOn = 0x10, kNumOn = 0x20, kCapsOn = 0x40, kInsertOn = 0x80;
// 0040:0018h
constexpr std::uint8_t kLeftCtrlDown = 0x01, kLeftAltDown = 0x02;
constexpr std::uint8_t kScrollDown = 0x10, kNumDown = 0x20, kCapsDown = 0x40, kInsertDown = 0x80;
// 0040:0096h
constexpr std::uint8_t kLastE0 = 0x02, kRightCtrlDown = 0x04, kRightAltDown = 0x08, kEnhanced = 0x10;

// Turns a linear data-area address into a segment 40h pointer: 496h becomes 0040:0096h.
constexpr FarPtr at(std::uint32_t linear) { return FarPtr{std::uint16_t(linear - 0x400), 0x40}; }
}  // namespace

KeyboardBios::KeyboardBios(Machine& machine, const PcOptions& options) : m_(machine) {
  set_bda16(bda::kKbdBufferStart, bda::kKbdBufferFirst);
  set_bda16(bda::kKbdBufferEnd, bda::kKbdBufferLimit);
  // Head and tail both at the first slot: the ring starts empty, since empty means head equals
  // tail.
  set_bda16(bda::kKbdBufferHead, bda::kKbdBufferFirst);
  set_bda16(bda::kKbdBufferTail, bda::kKbdBufferFirst);
  set_bda8(bda::kKeyboardFlags, options.scroll_lock ? kScrollOn : 0);
  set_bda8(bda::kKeyboardFlags2, 0);
  set_bda8(bda::kKeyboardFlags3, kEnhanced);
  // Both handlers capture this, so the KeyboardBios must stay alive while the vectors point at
  // them.
  m_.set_vector(0x09, m_.install_native(layout::kBiosSegment, "bios keyboard irq", [this](Regs&) { irq_handler(); }));
  m_.set_vector(0x16, m_.install_native(layout::kBiosSegment, "bios int 16h", [this](Regs& r) { int16(r); }));
}

std::uint16_t KeyboardBios::bda16(std::uint32_t addr) { return m_.read16(at(addr)); }
void KeyboardBios::set_bda16(std::uint32_t addr, std::uint16_t v) { m_.write16(at(addr), v); }
std::uint8_t KeyboardBios::bda8(std::uint32_t addr) { return m_.read8(at(addr)); }
void KeyboardBios::set_bda8(std::uint32_t addr, std::uint8_t v) { m_.write8(at(addr), v); }

std::uint8_t KeyboardBios::shift_flags() { return bda8(bda::kKeyboardFlags); }

void KeyboardBios::irq_handler() {
  // Reading 60h frees the keyboard's output buffer so its next queued byte can follow; the
  // set-then-clear of bit 7 on 61h is the acknowledge pulse.
  const std::uint8_t byte = m_.in8(0x60);
  const std::uint8_t ctl = m_.in8(0x61);
  m_.out8(0x61, std::uint8_t(ctl | 0x80));
  m_.out8(0x61, ctl);
  process(byte);
  // Non-specific end of interrupt to the PIC, after the byte is handled.
  m_.out8(0x20, 0x20);
}

void KeyboardBios::process(std::uint8_t byte) {
  std::uint8_t f3 = bda8(bda::kKeyboardFlags3);
  // E1h 1Dh 45h E1h 9Dh C5h: each E1h arms two swallowed bytes, so the 1Dh and 9Dh never reach the
  // Ctrl flags.
  if (pause_bytes_left_ > 0) {
    --pause_bytes_left_;
    return;
  }
  if (byte == 0xE1) {  // Pause: 1Dh 45h or 9Dh C5h follow
    pause_bytes_left_ = 2;
    return;
  }
  if (byte == 0xE0) {
    set_bda8(bda::kKeyboardFlags3, std::uint8_t(f3 | kLastE0));
    return;
  }
  // The E0h mark covers exactly one following byte and is cleared before any return below.
  const bool grey = (f3 & kLastE0) != 0;
  f3 = std::uint8_t(f3 & ~kLastE0);
  set_bda8(bda::kKeyboardFlags3, f3);
  // Keyboard replies and error codes carry no key. AAh, the self-test
  // reply, is also the left Shift's break code and is taken as that.
  if (byte == 0x00 || byte == 0xFA || byte == 0xFE || byte == 0xEE || byte == 0xFF) return;

  const bool released = (byte & 0x80) != 0;
  const std::uint8_t code = std::uint8_t(byte & 0x7F);
  std::uint8_t f1 = bda8(bda::kKeyboardFlags);
  std::uint8_t f2 = bda8(bda::kKeyboardFlags2);
  auto held = [&](std::uint8_t& flags, std::uint8_t bit) {
    flags = released ? std::uint8_t(flags & ~bit) : std::uint8_t(flags | bit);
  };
  // A lock key toggles on its first make, not on typematic repeats.
  auto lock = [&](std::uint8_t down_bit, std::uint8_t on_bit) {
    // Caps Lock make with its down bit clear flips Caps Lock on and sets the down bit; a repeat
    // make finds the down bit set; the break clears it.
    if (!released && !(f2 & down_bit)) f1 ^= on_bit;
    held(f2, down_bit);
  };
  bool shift_key = true;
  switch (code) {
    case 0x2A: if (!grey) held(f1, kLeftShift); break;  // E0 2Ah: a fake shift, ignored
    case 0x36: if (!grey) held(f1, kRightShift); break;
    case 0x1D: grey ? held(f3, kRightCtrlDown) : held(f2, kLeftCtrlDown); break;
    case 0x38: grey ? held(f3, kRightAltDown) : held(f2, kLeftAltDown); break;
    case 0x3A: lock(kCapsDown, kCapsOn); break;
    case 0x45: lock(kNumDown, kNumOn); break;
    case 0x46:
      if (grey) shift_key = false;  // Ctrl+Break's E0h 46h: not modelled, stores nothing
      else lock(kScrollDown, kScrollOn);
      break;
    default: shift_key = false; break;
  }
  // The combined Ctrl and Alt bits follow the left and right keys together.
  f1 = std::uint8_t((f1 & ~(kCtrl | kAlt)) | ((f2 & kLeftCtrlDown) || (f3 & kRightCtrlDown) ? kCtrl : 0) |
                    ((f2 & kLeftAltDown) || (f3 & kRightAltDown) ? kAlt : 0));
  // Insert counts as Insert for the grey key always, and for keypad 0 only when Num Lock and Shift
  // agree (both on or both off); with Ctrl or Alt held its flags stay as they are.
  const bool insert_key = code == 0x52 && (grey || !(f1 & kNumOn) == !(f1 & (kLeftShift | kRightShift)));
  if (insert_key && !(f1 & (kCtrl | kAlt))) {
    if (!released && !(f2 & kInsertDown)) f1 ^= kInsertOn;
    held(f2, kInsertDown);
  }
  // Flags are written back before translation, so shift keys and breaks still update the data
  // area.
  set_bda8(bda::kKeyboardFlags, f1);
  set_bda8(bda::kKeyboardFlags2, f2);
  set_bda8(bda::kKeyboardFlags3, f3);
  if (shift_key || released) return;

  ShiftState s;
  s.shift = (f1 & (kLeftShift | kRightShift)) != 0;
  s.ctrl = (f1 & kCtrl) != 0;
  s.alt = (f1 & kAlt) != 0;
  s.num_lock = (f1 & kNumOn) != 0;
  s.caps_lock = (f1 & kCapsOn) != 0;
  if (const auto word = translate_key(code, grey, s)) store(*word);
}

// Writes at the old tail, then advances two bytes, wrapping from the end bound to start: tail 3Ch
// gives 3Eh, so 1Eh. Fails when the new tail would meet head.
bool KeyboardBios::store(std::uint16_t word) {
  const std::uint16_t start = bda16(bda::kKbdBufferStart);
  const std::uint16_t end = bda16(bda::kKbdBufferEnd);
  const std::uint16_t tail = bda16(bda::kKbdBufferTail);
  std::uint16_t next = std::uint16_t(tail + 2);
  if (next >= end) next = start;
  if (next == bda16(bda::kKbdBufferHead)) return false;  // full: a real BIOS beeps
  m_.write16(FarPtr{tail, 0x40}, word);
  set_bda16(bda::kKbdBufferTail, next);
  return true;
}

std::optional<std::uint16_t> KeyboardBios::peek() {
  const std::uint16_t head = bda16(bda::kKbdBufferHead);
  if (head == bda16(bda::kKbdBufferTail)) return std::nullopt;
  return m_.read16(FarPtr{head, 0x40});
}

// Callers only drop after seeing a word, so head never passes tail.
void KeyboardBios::drop_first() {
  std::uint16_t head = std::uint16_t(bda16(bda::kKbdBufferHead) + 2);
  if (head >= bda16(bda::kKbdBufferEnd)) head = bda16(bda::kKbdBufferStart);
  set_bda16(bda::kKbdBufferHead, head);
}

// Enhanced-only words at the front are discarded; the returned form is translated while the raw
// word stays for drop_first.
std::optional<std::uint16_t> KeyboardBios::peek_standard() {
  while (const auto word = peek()) {
    if (const auto standard = standard_form(*word)) return standard;
    drop_first();
  }
  return std::nullopt;
}

int KeyboardBios::buffered_keys() {
  const int start = bda16(bda::kKbdBufferStart), end = bda16(bda::kKbdBufferEnd);
  const int size = end - start;
  if (size <= 0) return 0;
  // Example: start 1Eh, end 3Eh, head 3Ah, tail 22h: (22h-3Ah) is -18h, folded to 8h, so 4 keys.
  return (((bda16(bda::kKbdBufferTail) - bda16(bda::kKbdBufferHead)) % size + size) % size) / 2;
}

void KeyboardBios::wait_for_key() {
  // The BIOS waits with interrupts enabled; time jumps from one device event
  // to the next, so the keyboard's own interrupt can fill the buffer.
  m_.sti();
  while (!peek()) {
    const Picos next = m_.next_device_event();
    // With no device event pending no key could ever arrive, so the wait faults rather than
    // looping forever.
    if (next == TimedDevice::kNever)
      throw MachineFault("int 16h waits for a key, but no device will ever interrupt");
    m_.idle_until(std::max(next, m_.now()));
  }
}

void KeyboardBios::int16(Regs& r) {
  switch (r.ah()) {
    // A key that wakes the wait may be enhanced-only; peek_standard discards it and the wait
    // starts again.
    case 0x00:
      for (;;) {
        wait_for_key();
        if (const auto word = peek_standard()) {
          drop_first();
          r.ax = *word;
          return;
        }
      }
    case 0x10:
      wait_for_key();
      r.ax = *peek();
      drop_first();
      return;
    case 0x01:
    case 0x11: {
      const auto word = r.ah() == 0x01 ? peek_standard() : peek();
      // ZF set means no key; the key found stays in the buffer.
      r.zero = !word;
      if (word) r.ax = *word;
      return;
    }
    case 0x02:
      r.set_al(bda8(bda::kKeyboardFlags));
      return;
    case 0x12: {
      const std::uint8_t f2 = bda8(bda::kKeyboardFlags2), f3 = bda8(bda::kKeyboardFlags3);
      // AH bits 0-1 left Ctrl and Alt, 2-3 right Ctrl and Alt, 4-6 lock keys held, 7 from bit 2 of
      // 0040:0018h.
      const std::uint8_t high = std::uint8_t((f2 & (kLeftCtrlDown | kLeftAltDown)) |
                                             (f3 & kRightCtrlDown) | (f3 & kRightAltDown) |
                                             (f2 & (kScrollDown | kNumDown | kCapsDown)) | (f2 & 0x04 ? 0x80 : 0));
      r.ax = std::uint16_t((high << 8) | bda8(bda::kKeyboardFlags));
      return;
    }
    case 0x05:
      // CX goes into the ring as given, without translation.
      r.set_al(store(r.cx) ? 0 : 1);
      return;
    default:
      return;  // other functions: nothing to do on this machine
  }
}

}  // namespace kelvo::platform
