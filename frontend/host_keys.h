// Key combinations that belong to the host and never reach the emulated
// keyboard. The reader uses every plain F key, so the host's own keys carry
// Ctrl or Alt (the machine sees the modifier, never the key itself):
//   Alt+Enter   full screen on or off
//   Ctrl+F5     save the frame as a PNG in the current directory
//   Ctrl+F6     start or stop recording a video (.mkv) in the current directory
#pragma once

#include <filesystem>

namespace kelvo::frontend {

enum class HostAction { None, ToggleFullscreen, SaveScreenshot, ToggleRecording };

// usb_usage: the key's USB HID usage code (SDL's scancode numbering).
HostAction host_action(int usb_usage, bool ctrl, bool alt);

// The first of dir/kelvo-0001.EXT, kelvo-0002.EXT, ... that does not exist
// (after kelvo-9999.EXT: that one, overwritten). ext without the dot.
std::filesystem::path next_free_path(const std::filesystem::path& dir, const char* ext);

}  // namespace kelvo::frontend
