// The VGA adapter: registers, 256 KB of display memory in four planes, the
// video BIOS (int 10h), and the scan-out that turns them into a picture.
//
// Ports: 3C0h-3C1h attribute controller, 3C2h misc output (write) / input
// status 0, 3C4h-3C5h sequencer, 3C6h-3C9h DAC, 3CCh misc output (read),
// 3CEh-3CFh graphics controller, 3D4h-3D5h CRT controller and 3DAh input
// status 1 (at 3B4h/3B5h/3BAh instead when misc output bit 0 is clear).
// Memory: A0000h-BFFFFh, of which the graphics controller's memory map select
// opens one window; host accesses outside it go nowhere (reads give FFh).
//
// Time: the beam runs continuously on the machine clock at the rate the
// registers define. At the start of each vertical retrace the retrace counter
// advances and the listener (set by a front end) is called, on the program's
// thread from inside a check point.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "platform/machine.h"
#include "platform/vga/display_memory.h"
#include "platform/vga/frame.h"
#include "platform/vga/registers.h"
#include "platform/vga/scanout.h"
#include "platform/vga/timing.h"
#include "platform/vga/video_bios.h"

namespace kelvo::platform {

// What the scanned picture depends on, as a value: two equal stamps of one
// Vga give the same frame. `changes` counts every write that may touch the
// picture (register data, DAC, display memory, the BIOS's direct access);
// `phase` is the part of the retrace count the picture shows (blink, cursor).
struct PictureStamp {
  std::uint64_t changes = 0;
  std::uint8_t phase = 0;
  friend bool operator==(const PictureStamp&, const PictureStamp&) = default;
};

class Vga : public PortDevice, public MemoryMappedDevice, public TimedDevice {
 public:
  static constexpr std::uint32_t kTextPageBytes = 4800;  // 80 x 30 cells at B800h:0000h

  explicit Vga(Machine& machine);
  Vga(const Vga&) = delete;
  Vga& operator=(const Vga&) = delete;

  // --- for front ends and tests (no check points, no machine time) ---------
  void render(Frame& out) const;
  // A front end scans out again only when this differs from the stamp of
  // the frame it shows: a still page costs nothing but the stamp.
  // Blink and cursor phases count only when the picture shows them, so a
  // page without blinking cells or a cursor on screen stays one picture.
  PictureStamp picture_stamp() const {
    if (phase_shown_changes_ != changes_) {
      phase_shown_ = Scanout::phase_shown(regs_, memory_, timing_);
      phase_shown_changes_ = changes_;
    }
    return {changes_, Scanout::phase(regs_, retrace_count_, phase_shown_)};
  }
  const VideoTiming& timing() const { return timing_; }
  int width() const { return timing_.display_dots; }
  int height() const { return timing_.display_lines; }
  double refresh_hz() const { return timing_.refresh_hz(); }
  void set_retrace_listener(std::function<void()> listener) { listener_ = std::move(listener); }
  std::uint64_t retrace_count() const { return retrace_count_; }
  std::uint8_t peek_plane(int plane, std::uint32_t offset) const { return memory_.peek(plane, offset); }
  // The 4800 bytes of the colour text page as a program reads them at
  // B800h:0000h in text mode: characters from plane 0, attributes from plane 1.
  std::array<std::uint8_t, kTextPageBytes> text_page() const;
  const VgaRegisters& registers() const { return regs_; }
  // The far address of the ROM 8x16 font (what int 10h AX=1130h BH=06h gives).
  FarPtr rom_font() const { return bios_.rom_font(); }

  // --- for the video BIOS: register and memory access without check points
  // Whoever takes these may change the picture: the stamp moves on.
  VgaRegisters& mutable_registers() {
    ++changes_;
    return regs_;
  }
  DisplayMemory& memory() {
    ++changes_;
    return memory_;
  }
  // Call after changing timing registers directly.
  void retime();

  // --- PortDevice -----------------------------------------------------------
  std::uint8_t port_in(std::uint16_t port) override;
  void port_out(std::uint16_t port, std::uint8_t value) override;
  Picos next_change(std::uint16_t port, Picos now) override;

  // --- MemoryMappedDevice ---------------------------------------------------
  std::uint8_t mem_read(std::uint32_t linear) override;
  void mem_write(std::uint32_t linear, std::uint8_t value) override;
  void mem_write_run(std::uint32_t linear, std::span<const std::uint8_t> values) override;

  // --- TimedDevice ----------------------------------------------------------
  Picos next_event() const override { return next_retrace_time_; }
  void run_until(Picos now) override;

 private:
  // Where the beam is at time t.
  struct BeamPosition {
    std::uint64_t dot;  // absolute dot count since the anchor's frame start
    int line;           // line within the frame
    int column_dot;     // dot within the line
  };
  BeamPosition beam_at(Picos t) const;
  Picos time_of_dot(std::uint64_t dot) const;
  std::uint8_t input_status_1(Picos now) const;
  bool crtc_port(std::uint16_t port, std::uint16_t colour_port) const;
  void schedule_next_retrace(Picos now);

  Machine& m_;
  VgaRegisters regs_;
  DisplayMemory memory_;
  Scanout scanout_;
  VideoTiming timing_;
  // The beam: dot `anchor_dot_` (counted from a frame start) was reached at
  // `anchor_time_`; from there dots advance at the dot clock.
  Picos anchor_time_ = 0;
  std::uint64_t anchor_dot_ = 0;
  std::uint64_t next_retrace_dot_ = 0;
  Picos next_retrace_time_ = 0;
  std::uint64_t retrace_count_ = 0;
  std::uint64_t changes_ = 0;  // PictureStamp::changes
  // What Scanout::phase_shown said when changes_ had this value.
  mutable std::uint64_t phase_shown_changes_ = ~std::uint64_t{0};
  mutable std::uint8_t phase_shown_ = 3;
  bool scheduled_ = false;
  std::function<void()> listener_;
  VideoBios bios_;
};

}  // namespace kelvo::platform
