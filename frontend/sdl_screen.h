// The window and what it shows: the whole-factor 4:3 enlargement of the
// last frame. Two ways to draw it:
// - a GPU renderer: the frame in a streaming texture, enlarged and
//   presented whole (the GPU does the work);
// - where nothing but the CPU would draw (an X server without direct
//   rendering: Xvfb, VNC), the window's own surface, enlarged into by us
//   (window_pixels.h) and sent to the X server only where the frame
//   changed: a page whose clock ticks costs its digits, not the window.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <vector>

#include "frontend/monitor_layout.h"
#include "platform/vga/frame.h"

namespace kelvo::frontend {

class SdlError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class SdlScreen {
 public:
  // scale: the initial whole factor of the reader's 640x480 picture (0: the
  // largest that fits the desktop's usable area; a larger one is reduced to
  // it with a warning on `err`). Throws SdlError.
  SdlScreen(int scale, bool fullscreen, Fit fit, std::ostream& err);
  ~SdlScreen();
  SdlScreen(const SdlScreen&) = delete;
  SdlScreen& operator=(const SdlScreen&) = delete;

  // Shows the frame. An unchanged frame in an unchanged window is not
  // uploaded or presented again, so a still screen costs almost nothing.
  void show(const platform::Frame& frame);
  // The window needs drawing again (exposed, resized, mode changed).
  void invalidate() { dirty_ = true; }
  bool needs_present() const { return dirty_; }
  void toggle_fullscreen();
  bool hidden() const;
  std::uint32_t window_id() const { return SDL_GetWindowID(window_); }

 private:
  void upload(const platform::Frame& frame);
  void present();
  // Draws into the window's surface what differs from shown_ (everything
  // after a change of window or of frame size) and sends that to the
  // screen.
  void draw_surface(const platform::Frame& frame);

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;  // none: the window's surface
  // The surface drawn last, at its size: another one (the window was
  // resized) holds nothing of ours.
  SDL_Surface* drawn_surface_ = nullptr;
  int drawn_w_ = 0, drawn_h_ = 0;
  // The whole-factor enlargement where the picture is not one (the DOS
  // prompt's 400 lines, --fit sharp), scaled smoothly from there.
  SDL_Surface* prescaled_surface_ = nullptr;
  SDL_Texture* frame_texture_ = nullptr;  // frame-sized, streaming, nearest
  SDL_Texture* prescaled_ = nullptr;      // whole-factor enlargement, render target, linear
  int frame_w_ = 0, frame_h_ = 0;
  int prescaled_w_ = 0, prescaled_h_ = 0;
  Fit fit_ = Fit::Integer;
  std::vector<std::uint32_t> shown_;  // the pixels on screen now
  bool dirty_ = true;
};

}  // namespace kelvo::frontend
