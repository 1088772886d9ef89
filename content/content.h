// The magazine content: the archive behind the program image, article
// loading, the menu and reader state, the page view with its slides.
//
// The operations live in files of their own: archive.cpp (the program's own
// file and the directory), page_loader.cpp (load_entry), menu.cpp (the
// ReaderState operations and the menu rows), page_view.cpp (title bar,
// counter, marker, slides). Their parts: archive_format.h (records),
// dos_file.h (int 21h file calls), page_image.h (unpacking, descrambling),
// transition.h (TransitionBuffer, slide_steps), text_screen.h (B800h cells).
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "content/archive_failure.h"
#include "formats/archive_format.h"
#include "content/page_image.h"
#include "content/reader_state.h"
#include "content/transition.h"
#include "platform/machine.h"
#include "program/frame_clock.h"
#include "program/open_archive.h"

namespace kelvo {

class TextScreen;

// The PageStore holds this many pages whole (15 slots of 4096 bytes fit in
// its 64000; a page uses 4000 of its slot, so only those are kept here).
inline constexpr std::uint16_t kMaxPages = 15;

class Content final : public PictureSource {
 public:
  Content(platform::Machine& m, FrameClock& clock, std::uint16_t archive_key);

  // --- the archive ------------------------------------------------------------
  // Opens "kelvo17.exe" in DOS's current directory and reads the directory.
  // Leaves background_tick set either way: start_reading or the exit clears it.
  bool open_archive();
  // From the start of the MZ header at the file's current position: the
  // archive start, with the file positioned there.
  std::optional<std::uint32_t> find_appended_archive(std::uint16_t handle);
  // Why open_archive failed, for the host to tell; None after success.
  ArchiveFailure archive_failure() const { return archive_failure_; }
  // The archive as the picture viewer reads it.
  OpenArchive open_archive_value() const override;

  // Directory entry `index` (0..last entry index), read from the directory in memory.
  archive::ArticleEntry entry(std::uint16_t index) const;
  // Pages the reader shows of an entry: its page count, but no more than the
  // PageStore holds. Pages behind the 15th are never loaded or shown.
  std::uint16_t page_count(std::uint16_t index) const;
  std::uint16_t loaded_page_count() const { return page_count(reader.loaded_entry); }

  // --- article loading ------------------------------------------------------------
  void load_entry();
  const PageImage& page_image(std::uint16_t page) const;  // page 1..15
  // The picture offset of the page on screen; 0 when it has none or no page is shown.
  std::uint32_t current_picture_offset() const override;

  // --- menu and reader state ------------------------------------------------------
  void start_reading();
  void open_selected_entry();
  void select_previous_entry();
  void select_next_entry();
  void go_to_page(std::uint16_t n);
  void draw_menu();

  // --- page view ----------------------------------------------------------------------
  void next_page();
  void previous_page();
  void draw_title_bar();
  void draw_picture_marker();
  void draw_page_counter();
  // One frame of a slide: window w (0..80) of the TransitionBuffer to
  // TextScreen rows 1..25.
  void show_window(std::size_t w);

  // --- state ------------------------------------------------------------------------------
  std::uint16_t archive_file = 0;  // DOS handle of the open program file
  std::uint32_t archive_base = 0;  // file position of the archive start
  std::uint16_t archive_key;       // the key pages and pictures are scrambled with
  ReaderState reader;
  // picture_offsets[n - 1]: the picture of page n of the loaded entry, from
  // the archive start; 0: no picture. Slots behind the entry keep old values.
  std::array<std::uint32_t, 16> picture_offsets{};
  TransitionBuffer transition;

 private:
  TextScreen screen() const;
  void fail_open(ArchiveFailure why, std::optional<std::uint16_t> handle);
  void slide(bool forward);

  platform::Machine& m_;
  FrameClock& clock_;
  ArchiveFailure archive_failure_ = ArchiveFailure::NotOpened;
  std::array<PageImage, kMaxPages> page_store_{};  // PageStore: page n in slot n - 1
};

}  // namespace kelvo
