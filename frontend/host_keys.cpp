/*
 * Maps a key with its modifier state to a host action, and picks the first unused numbered file
 * name in a folder for screenshots and recordings; neither keeps any state between calls.
 */
#include "frontend/host_keys.h"

#include <cstdio>

namespace kelvo::frontend {
namespace {

// USB HID usages (the SDL_SCANCODE_* values) of the keys the host takes.
constexpr int kUsageEnter = 40;
constexpr int kUsageF5 = 62;
constexpr int kUsageF6 = 63;
constexpr int kUsageKeypadEnter = 88;
constexpr int kMaxScreenshots = 9999;

}  // namespace

HostAction host_action(int usb_usage, bool ctrl, bool alt) {
  // Each combination takes its modifier alone, so Ctrl+Alt+Enter or Ctrl+Alt+F5 give None and
  // reach the emulated machine.
  if (alt && !ctrl && (usb_usage == kUsageEnter || usb_usage == kUsageKeypadEnter))
    return HostAction::ToggleFullscreen;
  if (ctrl && !alt && usb_usage == kUsageF5) return HostAction::SaveScreenshot;
  if (ctrl && !alt && usb_usage == kUsageF6) return HostAction::ToggleRecording;
  return HostAction::None;
}

std::filesystem::path next_free_path(const std::filesystem::path& dir, const char* ext) {
  std::filesystem::path path;
  for (int n = 1; n <= kMaxScreenshots; ++n) {
    char name[32];
    // With n=7 and ext "png" this gives kelvo-0007.png; %.8s caps the extension so the name fits
    // its 32 bytes.
    std::snprintf(name, sizeof name, "kelvo-%04d.%.8s", n, ext);
    path = dir / name;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) break;
  }
  return path;
}

}  // namespace kelvo::frontend
