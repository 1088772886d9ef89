// The window and what it shows: an SDL window with a renderer, the last
// frame in a streaming texture, and the whole-factor 4:3 enlargement of it.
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
  // Returns whether the frame differed from the one shown.
  bool show(const platform::Frame& frame);
  // The window needs drawing again (exposed, resized, mode changed).
  void invalidate() { dirty_ = true; }
  bool needs_present() const { return dirty_; }
  void toggle_fullscreen();
  bool hidden() const;
  std::uint32_t window_id() const { return SDL_GetWindowID(window_); }

 private:
  void upload(const platform::Frame& frame);
  void present();

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* frame_texture_ = nullptr;  // frame-sized, streaming, nearest
  SDL_Texture* prescaled_ = nullptr;      // whole-factor enlargement, render target, linear
  int frame_w_ = 0, frame_h_ = 0;
  int prescaled_w_ = 0, prescaled_h_ = 0;
  Fit fit_ = Fit::Integer;
  std::vector<std::uint32_t> shown_;  // the pixels on screen now
  bool dirty_ = true;
};

}  // namespace kelvo::frontend
