// PCX pictures of the two kinds the reader shows: 640 x 480 in 16 colours
// (4 planes of 1 bit) and 320 x 200 in 256 colours (1 plane of 8 bits, with
// the 0Ch marker and 768-byte palette behind the image data).
//
// A picture is kept decoded, as its stream of plane lines, and written back
// in one canonical PCX form: a fixed header, each plane line run-length
// coded on its own (so ordinary PCX viewers show the files unpack writes),
// runs of up to 63, bytes C0h and above always as runs. Reading a picture
// and writing it again therefore gives the same bytes.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "tools/kelvo-make/diagnostics.h"
#include "tools/kelvo-make/le_bytes.h"

namespace kelvo::make {

enum class PictureKind { k640x480x16, k320x200x256 };

struct Picture {
  PictureKind kind = PictureKind::k320x200x256;
  // Header bytes 12-63 kept as the artist wrote them: resolution and the
  // 16-colour palette (the palette of a 640 x 480 picture).
  std::array<std::uint8_t, 52> header_extras{};
  // The plane lines, top first: 480 x 4 x 80 bytes or 200 x 320 bytes.
  Bytes lines;
  // The 256-colour palette (8-bit components); unused for 16 colours.
  std::array<std::uint8_t, 768> palette256{};

  int width() const { return kind == PictureKind::k640x480x16 ? 640 : 320; }
  int height() const { return kind == PictureKind::k640x480x16 ? 480 : 200; }
  int colours() const { return kind == PictureKind::k640x480x16 ? 16 : 256; }
  std::size_t line_bytes() const { return kind == PictureKind::k640x480x16 ? 80 : 320; }
  std::size_t line_count() const { return kind == PictureKind::k640x480x16 ? 1920 : 200; }
  bool operator==(const Picture&) const = default;
};

// Reads a PCX file as PC Paintbrush defines it, checking that it is one of
// the two kinds; errors name `file`.
Picture read_pcx_file(std::span<const std::uint8_t> data, const std::string& file);

// The canonical PCX bytes of a picture (an issue's picture record before
// scrambling, and the file unpack writes).
Bytes write_pcx(const Picture& picture);

// Reads an unscrambled picture record the way the reader decodes it: Xmax
// and the planes word choose the kind, C0h is a literal, runs go on across
// line ends and what is left of the last run is dropped. `record_bytes`
// receives how many bytes the record takes. Errors (with the reason) when
// the reader would reject it or when the data ends before the image does.
Picture read_picture_record(std::span<const std::uint8_t> data, std::size_t& record_bytes,
                            std::string& error, bool& ok);

}  // namespace kelvo::make
