#include "frontend/sdl_screen.h"

#include <SDL_syswm.h>

#include <algorithm>
#include <string_view>
#include <string>
#include <vector>

#include "frontend/window_pixels.h"

namespace kelvo::frontend {
namespace {

[[noreturn]] void fail(const char* what) {
  throw SdlError(std::string(what) + ": " + SDL_GetError());
}

// The window is sized for the reader's own 640x480 picture, which is on
// screen nearly all the time; the DOS prompt's 720x400 before and after is
// shown at the factor that fits (or filled in, with --fit sharp).
int window_scale(int requested, std::ostream& err) {
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return requested > 0 ? requested : 1;
  const WindowScale chosen = choose_window_scale(requested, usable.w, usable.h);
  if (chosen.clamped)
    err << "kelvo: --scale " << requested << " does not fit the screen's " << usable.w << "x" << usable.h
        << " usable area; using " << chosen.scale << "\n";
  return chosen.scale;
}

// Whether OpenGL on this window's display would be drawn by the CPU: an X
// server that offers no direct rendering (Xvfb, most VNC servers) leaves
// Mesa its llvmpipe rasterizer, which costs more than SDL's own software
// renderer: a compiler (LLVM) and rasterizer threads in memory, and a
// whole-window copy per present. Asked of the X server before any OpenGL is
// loaded; other window systems keep SDL's choice.
bool x11_without_direct_rendering(SDL_Window* window) {
  SDL_SysWMinfo wm;
  SDL_VERSION(&wm.version);
  if (!SDL_GetWindowWMInfo(window, &wm) || wm.subsystem != SDL_SYSWM_X11) return false;
  void* x11 = SDL_LoadObject("libX11.so.6");
  if (!x11) return false;
  using QueryExtension = int (*)(Display*, const char*, int*, int*, int*);
  auto query = reinterpret_cast<QueryExtension>(SDL_LoadFunction(x11, "XQueryExtension"));
  bool direct = true;
  if (query) {
    int opcode = 0, event = 0, error = 0;
    direct = false;
    // DRI3 and DRI2 serve Mesa's hardware drivers; NV-GLX is NVIDIA's own.
    for (const char* name : {"DRI3", "DRI2", "NV-GLX"})
      direct = direct || query(wm.info.x11.display, name, &opcode, &event, &error) != 0;
  }
  SDL_UnloadObject(x11);
  return !direct;
}

}  // namespace

SdlScreen::SdlScreen(int scale, bool fullscreen, Fit fit, std::ostream& err) : fit_(fit) {
  const PixelRect size = picture_at_scale(kReaderFrameWidth, window_scale(scale, err));
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow("Kelvo", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.w, size.h, flags);
  if (!window_) fail("cannot open a window");
  PixelRect smallest = picture_at_scale(320, 1);
  SDL_SetWindowMinimumSize(window_, smallest.w, smallest.h);
  // A renderer the user chose by SDL_RENDER_DRIVER is kept as it is.
  if (!SDL_GetHint(SDL_HINT_RENDER_DRIVER) && x11_without_direct_rendering(window_)) {
    // No renderer: the window's surface, which goes to X through shared
    // memory, not through an OpenGL texture after all.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_GetWindowSurface(window_)) return;
    // No surface either: SDL's software renderer, the cheapest left.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  }
  // No vsync: the emulated VGA keeps its own retrace time (59.94 or 70 Hz),
  // and waiting for the host's would stall the machine.
  renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (!renderer_) fail("cannot draw in the window");
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
}

SdlScreen::~SdlScreen() {
  if (prescaled_surface_) SDL_FreeSurface(prescaled_surface_);
  if (prescaled_) SDL_DestroyTexture(prescaled_);
  if (frame_texture_) SDL_DestroyTexture(frame_texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
}

bool SdlScreen::hidden() const {
  return (SDL_GetWindowFlags(window_) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) != 0;
}

void SdlScreen::toggle_fullscreen() {
  bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  dirty_ = true;
}

void SdlScreen::show(const platform::Frame& frame) {
  if (frame.width <= 0 || frame.height <= 0) return;
  if (!renderer_) return draw_surface(frame);
  const bool same = frame.width == frame_w_ && frame.height == frame_h_ && frame.pixels == shown_;
  if (same && !dirty_) return;
  if (!same) upload(frame);
  present();
  dirty_ = false;
}

void SdlScreen::draw_surface(const platform::Frame& frame) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface) fail("cannot draw in the window");
  const MonitorLayout layout = layout_monitor(frame.width, frame.height, surface->w, surface->h, fit_);
  const PixelRect& p = layout.picture;
  const bool exact = layout.prescale_w == p.w && layout.prescale_h == p.h;
  const int fx = layout.prescale_w / frame.width, fy = layout.prescale_h / frame.height;
  // The window as we left it: only what changed in the picture needs drawing again.
  const bool same_window = !dirty_ && surface == drawn_surface_ && surface->w == drawn_w_ &&
                           surface->h == drawn_h_ && frame.width == frame_w_ && frame.height == frame_h_;
  const std::vector<PixelRect> areas = same_window
                                           ? changed_areas(shown_, frame.pixels, frame.width, frame.height)
                                           : std::vector<PixelRect>{{0, 0, frame.width, frame.height}};
  if (areas.empty()) return;

  // The frame's 0xAARRGGBB words are the window's pixels where its format
  // is 32-bit RGB in that order; any other is converted a row at a time.
  const SDL_PixelFormat* format = surface->format;
  PixelConvert convert;
  if (format->format != SDL_PIXELFORMAT_ARGB8888 && format->format != SDL_PIXELFORMAT_RGB888) {
    convert = [to = format->format, bpp = format->BytesPerPixel](const std::uint32_t* argb, int count,
                                                                 std::uint8_t* out) {
      SDL_ConvertPixels(count, 1, SDL_PIXELFORMAT_ARGB8888, argb, count * 4, to, out, count * bpp);
    };
  }
  // (A window's surface is never RLE-encoded: it needs no lock.)
  const PixelTarget window{static_cast<std::uint8_t*>(surface->pixels), surface->pitch, format->BytesPerPixel};
  const SDL_Rect picture{p.x, p.y, p.w, p.h};
  std::vector<SDL_Rect> sent;
  if (!same_window) SDL_FillRect(surface, nullptr, SDL_MapRGB(format, 0, 0, 0));
  if (exact) {
    if (prescaled_surface_) {
      SDL_FreeSurface(prescaled_surface_);  // the memory back while the picture needs no smooth step
      prescaled_surface_ = nullptr;
    }
    for (const PixelRect& a : areas) {
      const PixelRect r = draw_enlarged(frame, a, fx, fy, p.x, p.y, window, convert);
      sent.push_back(SDL_Rect{r.x, r.y, r.w, r.h});
    }
  } else {
    // Whole factors, nearest, into the enlargement; one smooth step from
    // there, as the renderer's two steps do.
    if (!prescaled_surface_ || prescaled_surface_->w != layout.prescale_w ||
        prescaled_surface_->h != layout.prescale_h || prescaled_surface_->format->format != format->format) {
      if (prescaled_surface_) SDL_FreeSurface(prescaled_surface_);
      prescaled_surface_ = SDL_CreateRGBSurfaceWithFormat(0, layout.prescale_w, layout.prescale_h,
                                                          format->BitsPerPixel, format->format);
      if (!prescaled_surface_) fail("cannot make the enlargement");
    }
    const PixelTarget prescaled{static_cast<std::uint8_t*>(prescaled_surface_->pixels), prescaled_surface_->pitch,
                                format->BytesPerPixel};
    draw_enlarged(frame, {0, 0, frame.width, frame.height}, fx, fy, 0, 0, prescaled, convert);
    SDL_Rect to = picture;
    // The smooth step needs 32-bit pixels; a window of any other depth gets the nearest.
    const int stretched = format->BytesPerPixel == 4 ? SDL_SoftStretchLinear(prescaled_surface_, nullptr, surface, &to)
                                                     : SDL_SoftStretch(prescaled_surface_, nullptr, surface, &to);
    if (stretched != 0) fail("cannot scale the picture");
    sent.push_back(picture);
  }
  if (!same_window) {
    if (SDL_UpdateWindowSurface(window_) != 0) fail("cannot show the picture");
  } else if (!sent.empty()) {
    if (SDL_UpdateWindowSurfaceRects(window_, sent.data(), int(sent.size())) != 0) fail("cannot show the picture");
  }
  drawn_surface_ = surface;
  drawn_w_ = surface->w;
  drawn_h_ = surface->h;
  dirty_ = false;
  // What is on screen now: the frame's changed rows, or all of it.
  if (!same_window) {
    shown_ = frame.pixels;
    frame_w_ = frame.width;
    frame_h_ = frame.height;
  } else {
    for (const PixelRect& a : areas) {
      const std::size_t from = std::size_t(a.y) * std::size_t(frame.width);
      const std::size_t count = std::size_t(a.h) * std::size_t(frame.width);
      std::copy_n(frame.pixels.begin() + std::ptrdiff_t(from), count, shown_.begin() + std::ptrdiff_t(from));
    }
  }
}

void SdlScreen::upload(const platform::Frame& frame) {
  if (frame.width != frame_w_ || frame.height != frame_h_ || !frame_texture_) {
    if (frame_texture_) SDL_DestroyTexture(frame_texture_);
    frame_texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                       frame.width, frame.height);
    if (!frame_texture_) fail("cannot make the frame texture");
    SDL_SetTextureScaleMode(frame_texture_, SDL_ScaleModeNearest);
    frame_w_ = frame.width;
    frame_h_ = frame.height;
  }
  SDL_UpdateTexture(frame_texture_, nullptr, frame.pixels.data(), frame.width * 4);
  shown_ = frame.pixels;
}

void SdlScreen::present() {
  int out_w = 0, out_h = 0;
  SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
  MonitorLayout layout = layout_monitor(frame_w_, frame_h_, out_w, out_h, fit_);
  const PixelRect& p = layout.picture;
  SDL_Rect dst{p.x, p.y, p.w, p.h};

  bool exact = layout.prescale_w == p.w && layout.prescale_h == p.h;
  SDL_Texture* source = frame_texture_;
  if (!exact && SDL_RenderTargetSupported(renderer_)) {
    if (!prescaled_ || prescaled_w_ != layout.prescale_w || prescaled_h_ != layout.prescale_h) {
      if (prescaled_) SDL_DestroyTexture(prescaled_);
      prescaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                     layout.prescale_w, layout.prescale_h);
      if (!prescaled_) fail("cannot make the enlargement texture");
      SDL_SetTextureScaleMode(prescaled_, SDL_ScaleModeLinear);
      prescaled_w_ = layout.prescale_w;
      prescaled_h_ = layout.prescale_h;
    }
    SDL_SetRenderTarget(renderer_, prescaled_);
    SDL_RenderCopy(renderer_, frame_texture_, nullptr, nullptr);  // whole factors, nearest
    source = prescaled_;
  }
  // Whole factors both ways need nothing but the nearest-neighbour copy.
  SDL_SetRenderTarget(renderer_, nullptr);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, source, nullptr, &dst);
  SDL_RenderPresent(renderer_);
}

}  // namespace kelvo::frontend
