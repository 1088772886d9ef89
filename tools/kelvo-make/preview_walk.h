// The walk behind kelvo-make preview: one run of the reader, headless, that
// turns to each asked-for page in turn and hands over the frame its emulated
// VGA presents there.
//
// The reader runs with Scroll Lock on (no fades, no slides) and a still
// CMOS clock at 12:00:00, so a page's frame does not depend on how long the
// way to it took: the same page gives the same pixels whether it is walked
// to alone or as the fortieth of a walk through the whole issue. Between
// keys the walk waits until the reader waits for a key (the script's `idle`),
// never for a guessed number of frames.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/vga/frame.h"

namespace kelvo::make {

// A page as `list` numbers it: article from 0, page from 1.
struct PagePlace {
  int article = 0;
  int page = 1;
  bool operator==(const PagePlace&) const = default;
};

// The key script that shows each place in turn and shoots it as "shot:K"
// (K its index in `places`), then leaves with Esc. Any order works; the
// reader opens an article by Up or Down and Enter, and turns pages by Right
// and Left.
std::string walk_script(std::span<const PagePlace> places);

// The reader's host options for the walk: headless, no sound, Scroll Lock,
// the still clock, the magazine and its key, the script.
std::vector<std::string> walk_reader_args(const std::string& magazine, std::uint16_t key,
                                          std::span<const PagePlace> places);

using TakeFrame = std::function<void(std::size_t index, const PagePlace& place, const platform::Frame& frame)>;

// Runs the reader once on `magazine` and calls `take` for each place, in
// order, while the run goes on (frames are not kept). Throws a ToolError
// naming `shown_name` when the reader stops before the last page was shown;
// an exception from `take` stops the run and goes on to the caller.
void walk_pages(const std::string& magazine, const std::string& shown_name, std::uint16_t key,
                std::span<const PagePlace> places, const TakeFrame& take);

}  // namespace kelvo::make
