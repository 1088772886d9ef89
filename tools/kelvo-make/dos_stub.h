// The MZ image in front of an issue's archive: a tiny real-mode DOS program
// that says which reader opens the issue and exits. The reader finds the
// archive right behind the image through the header's page counts.
#pragma once

#include "tools/kelvo-make/le_bytes.h"

namespace kelvo::make {

// The line the stub prints.
inline constexpr const char* kStubMessage =
    "This is an issue of the Kelvo disk magazine: open it with the Kelvo reader, kelvo.";

// Return code the stub exits with: it did not show the magazine.
inline constexpr int kStubReturnCode = 1;

// The whole MZ image (header and code, then `song` when there is one, with
// the locator that finds it), its length a whole number of bytes as the
// header's page counts give it.
Bytes dos_stub(std::span<const std::uint8_t> song = {});

// The image length an MZ header gives, as the reader computes it: (pages -
// 1) x 512 + bytes in the last page (0 meaning a full page). Fails for a
// header shorter than 28 bytes or a page count of 0.
bool mz_image_length(std::span<const std::uint8_t> file, std::uint32_t& length);

}  // namespace kelvo::make
