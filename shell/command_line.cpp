// The command line and the sound-card dialog on the DOS console.
#include "shell/shell.h"
#include "program/memory_map.h"

namespace kelvo {

namespace {
constexpr platform::FarPtr kTailLength{0x80, memory_map::kPspSegment};
constexpr platform::FarPtr kTailText{0x81, memory_map::kPspSegment};
constexpr std::uint16_t kHintPauseFrames = 64;

// '0'..'9' give 0..9; anything else nothing.
int decimal_digit(std::uint8_t c) { return c >= '0' && c <= '9' ? c - '0' : -1; }
}  // namespace

void Shell::print_text(platform::FarPtr text) {
  platform::Regs r;
  r.ax = 0x0900;
  r.ds = text.seg;
  r.dx = text.off;
  m_.int86(0x21, r);
}

std::uint8_t Shell::read_key_with_echo() {
  platform::Regs r;
  r.ax = 0x0100;
  m_.int86(0x21, r);
  return r.al();
}

void Shell::read_command_line() {
  auto& m = m_;
  const std::uint8_t n = m.read8(kTailLength);
  bool found = false;
  // Position 0 (normally the blank behind the program name) is never looked
  // at, and the two bytes match anywhere, even inside a longer word.
  for (std::uint16_t i = 1; i < n && !found; ++i) {
    const std::uint8_t c = m.read8(kTailText.plus(i));
    if (c == ' ') continue;
    const std::uint8_t next = m.read8(kTailText.plus(std::uint16_t(i + 1)));
    found = c == '/' && (next == 'c' || next == 'C');
  }
  if (!found) {
    manual_setup = 0;
    print_text(hint_text_);
    frame_wait(kHintPauseFrames);
    return;
  }
  manual_setup = 1;
  sound_card_dialog();
}

void Shell::sound_card_dialog() {
  auto& m = m_;
  print_text(menu_text_);
  const std::uint8_t card = read_key_with_echo();
  if (card < '1' || card > '7') {
    sound_config.card = kCardNone;
    return;
  }
  sound_config.card = std::uint8_t(card - '1');

  print_text(port_text_);
  // Back onto the "?" of "2?0h", so the echoed answer replaces it.
  platform::Regs cursor;
  cursor.ax = 0x0300;
  cursor.bx = 0;
  m.int86(0x10, cursor);
  cursor.ax = 0x0200;
  cursor.bx = 0;
  cursor.set_dl(std::uint8_t(cursor.dl() - 3));
  m.int86(0x10, cursor);
  const std::uint8_t port = read_key_with_echo();
  if (port >= '0' && port <= '9') {
    sound_config.port_digit = std::uint8_t(port - '0');
  } else if (port >= 'A' && port <= 'F') {  // upper case only
    sound_config.port_digit = std::uint8_t(port - 'A' + 10);
  } else {
    sound_config.card = kCardNone;
    return;
  }
  if (sound_config.card == kCardGus) return;  // the GUS needs only its port

  print_text(irq_text_);
  const int irq = decimal_digit(read_key_with_echo());
  if (irq < 0) {
    sound_config.card = kCardNone;
    return;
  }
  sound_config.irq = std::uint8_t(irq);

  print_text(dma_text_);
  const int dma = decimal_digit(read_key_with_echo());
  if (dma < 0) {
    sound_config.card = kCardNone;
    return;
  }
  sound_config.dma = std::uint8_t(dma);
}

}  // namespace kelvo
