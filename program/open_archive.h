// The open archive as a value: what every reader of the archive needs to
// seek and descramble. The content owns it; the picture viewer reads it.
#pragma once

#include <cstdint>

namespace kelvo {

struct OpenArchive {
  std::uint16_t archive_file = 0;  // DOS handle of the program's own file
  std::uint32_t archive_base = 0;  // file position of the archive start
  std::uint16_t archive_key = 0;   // the pages' and pictures' scrambling key
};

// The picture of the page on screen, as the content knows it.
class PictureSource {
 public:
  virtual OpenArchive open_archive_value() const = 0;
  // The picture offset of the page on screen; 0 when it has none or no page is shown.
  virtual std::uint32_t current_picture_offset() const = 0;

 protected:
  ~PictureSource() = default;
};

}  // namespace kelvo
