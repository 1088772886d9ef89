// The program shell: start-up and exit orders, the main loop with its key
// table, the command line and the sound-card dialog, the keyboard mailbox and
// interrupt hooks, the frame clock and the 50 Hz timer.
#pragma once

#include <cstdint>

#include "platform/machine.h"
#include "program/frame_clock.h"
#include "program/sound_config.h"

namespace kelvo {

class Content;
class Display;
class Music;

// fade_mode holds two ASCII characters, first one in the low byte.
inline constexpr std::uint16_t kFadeModeOn = 'F' | ('O' << 8);   // "FO"
inline constexpr std::uint16_t kFadeModeNo = 'N' | ('O' << 8);   // "NO"

class Shell final : public FrameClock, public KeyReader {
 public:
  // The subsystems the shell drives; it keeps the references only.
  Shell(platform::Machine& m, Display& display, Content& content, Music& music);

  // The entry point: start-up, main loop, exit. Ends through DOS 4Ch.
  void main();

  // --- command line and dialog -------------------------------------------------
  void read_command_line();
  void sound_card_dialog();

  // --- keyboard mailbox and hooks ------------------------------------------------
  void hook_keys();
  void unhook_keys();
  // The newest make code not yet taken, or 0.
  std::uint8_t take_key() override;

  // --- frame clock and timer -----------------------------------------------------
  // Waits `count` retraces (1..64), doing the per-frame work on each once
  // frame_work_on is set; one pass and no wait in "NO" mode.
  void frame_wait(std::uint16_t count) override;
  void install_timer();
  void remove_timer();

  bool fades_off() const override { return fade_mode == kFadeModeNo; }
  void set_background_tick(std::uint8_t on) override { background_tick = on; }
  std::uint8_t sound_card_id() const { return sound_config.card; }

  // --- state -----------------------------------------------------------------------
  std::uint8_t saved_video_mode = 0;
  std::uint16_t fade_mode = kFadeModeOn;
  std::uint8_t frame_work_on = 0;
  std::uint8_t background_tick = 0;
  std::uint8_t manual_setup = 0;
  SoundConfig sound_config;

  std::uint8_t key_mailbox = 0;       // KeyMailbox
  // Not the original's: how often take_key found the mailbox empty. Only the
  // main loop and the picture view ask for keys, each once a frame while it
  // has nothing else to do, so a host can tell when the reader waits idle.
  // Nothing in the program reads it.
  std::uint64_t empty_key_takes = 0;
  std::uint16_t key_handler_busy = 0;
  platform::FarPtr saved_keyboard_vector;
  platform::FarPtr saved_divide_vector;

  std::uint16_t timer_divisor = 0;
  std::uint16_t tick_accumulator = 0;
  platform::FarPtr saved_timer_vector;

 private:
  void key_handler();
  void divide_handler();
  void timer_handler();
  // Ends through DOS 4Ch with return code 0, after Esc and after a failed
  // archive start-up alike.
  void exit_sequence();
  void dispatch_key(std::uint8_t make_code);
  void print_text(platform::FarPtr text);
  std::uint8_t read_key_with_echo();
  platform::FarPtr place_text(std::uint16_t& offset, const char* text);

  platform::Machine& m_;
  Display& display_;
  Content& content_;
  Music& music_;
  platform::FarPtr key_handler_entry_;
  platform::FarPtr divide_handler_entry_;
  platform::FarPtr timer_handler_entry_;
  platform::FarPtr hint_text_, menu_text_, port_text_, irq_text_, dma_text_;
};

}  // namespace kelvo
