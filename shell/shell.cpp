// The program's entry point: the start-up order, the main loop with its key
// table, and the exit order. Each step is one call to the operation that
// owns it.
#include "shell/shell.h"

#include <cstring>

#include "program/memory_map.h"
#include "content/content.h"
#include "display/display.h"
#include "music/music.h"

namespace kelvo {

namespace {
// Console texts: each begins with a line break written LF first, then CR,
// and ends where DOS function 09h stops, at "$".
constexpr const char* kHint = "\n\ruse /c if some (sound)problems occur !$";
constexpr const char* kMenu =
    "\n\r"
    "\n\r1) Gravis Ultrasound"
    "\n\r2) Sound Blaster"
    "\n\r3) Sound Blaster Pro"
    "\n\r4) Pro Audio Spectrum"
    "\n\r5) Pro Audio Spectrum +"
    "\n\r6) Pro Audio Spectrum 16"
    "\n\r7) Sound Blaster 16"
    "\n\r8) No Sound"
    "\n\r\n\rand the winner is $";
constexpr const char* kPortQuestion = "\n\ri think it sticks in port 2?0h$";
constexpr const char* kIrqQuestion = "\n\rresponds to irq $";
constexpr const char* kDmaQuestion = "\n\rand is feeded with dma channel $";

// Make codes of the key table.
enum : std::uint8_t {
  kEsc = 0x01,
  kEnter = 0x1C,
  kSpace = 0x39,
  kF1 = 0x3B,
  kF10 = 0x44,
  kNumLock = 0x45,
  kUp = 0x48,
  kKeypadMinus = 0x4A,
  kLeft = 0x4B,
  kRight = 0x4D,
  kKeypadPlus = 0x4E,
  kDown = 0x50,
  kF11 = 0x57,
  kF12 = 0x58,
};

void video_bios(platform::Machine& m, std::uint16_t ax, std::uint16_t bx = 0) {
  platform::Regs r;
  r.ax = ax;
  r.bx = bx;
  m.int86(0x10, r);
}
}  // namespace

Shell::Shell(platform::Machine& m, Display& display, Content& content, Music& music)
    : m_(m), display_(display), content_(content), music_(music) {
  key_handler_entry_ = m.install_native(memory_map::kCodeSegment, "key_handler", [this](platform::Regs&) { key_handler(); });
  divide_handler_entry_ =
      m.install_native(memory_map::kCodeSegment, "divide_handler", [this](platform::Regs&) { divide_handler(); });
  timer_handler_entry_ =
      m.install_native(memory_map::kCodeSegment, "timer_handler", [this](platform::Regs&) { timer_handler(); });
  std::uint16_t offset = 0;
  hint_text_ = place_text(offset, kHint);
  menu_text_ = place_text(offset, kMenu);
  port_text_ = place_text(offset, kPortQuestion);
  irq_text_ = place_text(offset, kIrqQuestion);
  dma_text_ = place_text(offset, kDmaQuestion);
}

platform::FarPtr Shell::place_text(std::uint16_t& offset, const char* text) {
  const platform::FarPtr at{offset, memory_map::kShellTextSegment};
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text);
  const std::size_t n = std::strlen(text);
  m_.write_block(at, {bytes, n});
  offset = std::uint16_t(offset + n);
  return at;
}

void Shell::main() {
  auto& m = m_;
  auto& display = display_;
  auto& music = music_;

  // 1-3: the video mode to return to, and the Scroll Lock light.
  platform::Regs r;
  r.ax = 0x0F00;
  m.int86(0x10, r);
  saved_video_mode = r.al();
  r.ax = 0x0200;
  m.int86(0x16, r);
  if (r.al() & 0x10) fade_mode = kFadeModeNo;

  // 4-5: console phase, then the keyboard is ours.
  read_command_line();
  hook_keys();

  // 6-8: the user's screen goes dark.
  display.set_palette16(kTextPalette);
  display.fade_palette16(kBlackPalette);
  display_.clear_screen();

  // 9-12: sound device, module, per-frame work.
  if (manual_setup)
    music.bring_up_sound_manual();
  else
    music.bring_up_sound_auto();
  music.prepare_gus_timer();
  music.relocate_module();
  frame_work_on = 1;

  // 13-18: mode 3 with the BIOS palette once, then our fonts and the 80x30
  // mode under a black DAC, and the frame.
  video_bios(m, 0x1200, 0x0031);
  video_bios(m, 0x0003);
  video_bios(m, 0x1201, 0x0031);
  display.set_palette16(kBlackPalette);
  display.locate_fonts();
  display.load_font(display.rom_font(), 0, 0xFFFF);
  display.load_font(display.custom_font(), 1, 0x0000);
  display.blank_dac();
  display.set_text_mode_80x30();
  display.copy_frame_screen();

  // 19-24: timer, music rising, clock, and the frame fades in.
  install_timer();
  music.start_music();
  music.set_volume_ramp(+1, 0);
  display.draw_clock(1);
  frame_wait(10);
  display.fade_palette16(kTextPalette);

  // 25-27: the archive and the first page.
  background_tick = 1;
  if (!content_.open_archive()) {
    // Return code 0 here too, as after Esc: the host sees the failure in
    // Content and reports it with its own status.
    exit_sequence();
  }
  content_.start_reading();
  background_tick = 0;

  for (;;) {
    frame_wait(1);
    const std::uint8_t code = take_key();
    if (code == 0) continue;
    if (code == kEsc) break;
    dispatch_key(code);
  }
  exit_sequence();
}

void Shell::dispatch_key(std::uint8_t code) {
  auto& content = content_;
  auto& music = music_;
  switch (code) {
    case kEnter: content.open_selected_entry(); return;
    case kUp: content.select_previous_entry(); return;
    case kDown: content.select_next_entry(); return;
    case kRight: content.next_page(); return;
    case kLeft: content.previous_page(); return;
    case kSpace: display_.show_picture(); return;
    case kNumLock: music.toggle_mute(); return;
    case kKeypadMinus: music.volume_down(); return;
    case kKeypadPlus: music.volume_up(); return;
    case kF11: content.go_to_page(11); return;
    case kF12: content.go_to_page(12); return;
    default:
      if (code >= kF1 && code <= kF10) content.go_to_page(std::uint16_t(code - kF1 + 1));
      // Any other code was taken from the mailbox all the same and is dropped.
      return;
  }
}

void Shell::exit_sequence() {
  auto& m = m_;
  auto& music = music_;
  music.set_volume_ramp(-1, music.music_volume);
  display_.fade_palette16(kBlackPalette);
  do {
    frame_wait(1);
  } while (sound_card_id() != kCardNone && music.music_volume != 0);
  if (sound_card_id() != kCardNone) {
    background_tick = 0;
    remove_timer();
    music.stop_music();
    music.shutdown_sound();
  }
  unhook_keys();
  display_.clear_screen();
  video_bios(m, 0x1200, 0x0031);
  video_bios(m, saved_video_mode);
  frame_wait(16);
  platform::Regs r;
  r.ax = 0x4C00;
  m.int86(0x21, r);
}

}  // namespace kelvo
