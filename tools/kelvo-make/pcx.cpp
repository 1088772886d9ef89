/*
 * Turns PCX pictures into Picture values and back, for the two picture forms the reader shows.
 * read_pcx_file decodes a standalone PCX file strictly and with readable errors. write_pcx encodes
 * a Picture with standard PCX runs that never cross a line. read_picture_record instead follows
 * the reader's own rules for a record inside an issue: it recognises the form by two header words,
 * takes C0h as a literal, and reports how many bytes the record used. All three keep the header
 * bytes from kExtras to kReserved in header_extras, so they survive a round trip.
 */
#include "tools/kelvo-make/pcx.h"

#include <algorithm>

#include "formats/pcx_format.h"

namespace kelvo::make {
namespace {

namespace h = pcx_format::header;
constexpr std::size_t kHeaderBytes = h::kBytes;
constexpr std::uint8_t kPaletteMarker = pcx_format::kPaletteMarker;

// For example: "800x600 with 1 plane(s) of 8 bit(s)".
std::string kind_text(int width, int height, int planes, int bits) {
  return std::to_string(width) + "x" + std::to_string(height) + " with " + std::to_string(planes) +
         " plane(s) of " + std::to_string(bits) + " bit(s)";
}

}  // namespace

Picture read_pcx_file(std::span<const std::uint8_t> data, const std::string& file) {
  const SourcePos where{file};
  static constexpr std::uint8_t kPngSignature[4] = {0x89, 'P', 'N', 'G'};
  // Tested before the header so that a PNG gets a message pointing to the right command, instead
  // of a generic "not a PCX".
  if (data.size() >= 4 && std::equal(std::begin(kPngSignature), std::end(kPngSignature), data.begin()))
    throw MakeError(where, "this is a PNG picture, not a PCX; 'kelvo-make picture' converts it (a page's "
                           "picture in a manifest may be a PNG as it is)");
  if (data.size() < kHeaderBytes)
    throw MakeError(where, "not a PCX picture: " + std::to_string(data.size()) +
                               " bytes, shorter than the 128-byte header");
  if (data[h::kManufacturer] != pcx_format::kManufacturerZsoft) throw MakeError(where, "not a PCX picture: the first byte is not 0Ah");
  if (data[h::kEncoding] != pcx_format::kEncodingRle) throw MakeError(where, "PCX encoding " + std::to_string(data[h::kEncoding]) +
                                               " is not run-length coding (1)");
  const int bits = data[h::kBitsPerPixel];
  // The window's corners are unsigned words: 65535 is a huge picture, not -1.
  const int xmin = get16(data, h::kXmin);
  const int ymin = get16(data, h::kYmin);
  const int xmax = get16(data, h::kXmax);
  const int ymax = get16(data, h::kYmax);
  if (xmax < xmin || ymax < ymin)
    throw MakeError(where, "the PCX window ends before it starts: x " + std::to_string(xmin) + " to " +
                               std::to_string(xmax) + ", y " + std::to_string(ymin) + " to " + std::to_string(ymax));
  const int planes = data[h::kPlanes];
  const std::size_t bytes_per_line = get16(data, h::kBytesPerLine);
  // The window is inclusive. For example, xmin 0 and xmax 639 give 640.
  const int width = xmax - xmin + 1;
  const int height = ymax - ymin + 1;

  Picture picture;
  // Only these two forms are accepted; everything else, including other window offsets of the same
  // size, is judged by width and height alone.
  if (width == 640 && height == 480 && planes == 4 && bits == 1) {
    picture.kind = PictureKind::k640x480x16;
  } else if (width == 320 && height == 200 && planes == 1 && bits == 8) {
    picture.kind = PictureKind::k320x200x256;
  } else {
    throw MakeError(where, "the picture is " + kind_text(width, height, planes, bits) +
                               "; the reader shows 640x480 in 16 colours (4 planes of 1 bit) "
                               "or 320x200 in 256 colours (1 plane of 8 bits)");
  }
  // A larger value is padding, which decoding drops; a smaller one could not hold a line.
  if (bytes_per_line < picture.line_bytes())
    throw MakeError(where, "PCX bytes per line " + std::to_string(bytes_per_line) +
                               " is too small for a width of " + std::to_string(width));
  std::copy(data.begin() + h::kExtras, data.begin() + h::kReserved, picture.header_extras.begin());

  // Standard PCX decoding, one stored line (bytes_per_line bytes, padding
  // included) after the other; padding is dropped.
  const std::size_t stored_lines = picture.line_count();
  picture.lines.reserve(stored_lines * picture.line_bytes());
  std::size_t at = kHeaderBytes;
  // Kept outside the line loop, so a run that crosses from one stored line into the next is
  // carried on.
  std::size_t run_left = 0;
  std::uint8_t run_value = 0;
  for (std::size_t line = 0; line < stored_lines; ++line) {
    for (std::size_t x = 0; x < bytes_per_line; ++x) {
      if (run_left == 0) {
        while (true) {
          if (at >= data.size())
            throw MakeError(where, "the image data ends in plane line " + std::to_string(line) +
                                       " (byte " + std::to_string(at) + ")");
          const std::uint8_t b = data[at++];
          // Bytes below C0h are single literal bytes. C0h to FFh carry a count in their low six
          // bits, followed by the value byte.
          if (b < 0xC0) {
            run_left = 1;
            run_value = b;
            break;
          }
          if (at >= data.size())
            throw MakeError(where, "a run at byte " + std::to_string(at - 1) + " has no value byte");
          run_left = b & 0x3F;
          run_value = data[at++];
          if (run_left > 0) break;  // C0h: a run of none, as PC Paintbrush reads it
        }
      }
      // Padding positions past line_bytes still use up run bytes, but they are not stored.
      if (x < picture.line_bytes()) picture.lines.push_back(run_value);
      --run_left;
    }
  }
  if (picture.kind == PictureKind::k320x200x256) {
    // The palette must follow immediately: one marker byte and then 768 bytes (256 colours × 3).
    if (!span_fits(at, 1 + 768, data.size()) || data[at] != kPaletteMarker)
      throw MakeError(where, "a 256-colour PCX needs the 0Ch marker and a 768-byte palette "
                             "directly behind its image data (at byte " + std::to_string(at) + ")");
    std::copy(data.begin() + at + 1, data.begin() + at + 1 + 768, picture.palette256.begin());
  }
  return picture;
}

Bytes write_pcx(const Picture& picture) {
  const bool sixteen = picture.kind == PictureKind::k640x480x16;
  Bytes out(kHeaderBytes, 0);
  out[h::kManufacturer] = pcx_format::kManufacturerZsoft;
  // Xmin and Ymin stay 0 from the zeroed header, so the window runs from 0 to width−1 and 0 to
  // height−1.
  out[h::kVersion] = 5;                     // version 3.0 with palette
  out[h::kEncoding] = pcx_format::kEncodingRle;
  out[h::kBitsPerPixel] = sixteen ? 1 : 8;  // per plane
  set16(out, h::kXmax, picture.width() - 1);
  set16(out, h::kYmax, picture.height() - 1);
  std::copy(picture.header_extras.begin(), picture.header_extras.end(), out.begin() + h::kExtras);
  out[h::kPlanes] = sixteen ? 4 : 1;
  set16(out, h::kBytesPerLine, static_cast<unsigned>(picture.line_bytes()));
  set16(out, h::kPaletteInfo, 1);  // colour
  const std::size_t length = picture.line_bytes();
  for (std::size_t line = 0; line < picture.line_count(); ++line) {
    const std::uint8_t* p = picture.lines.data() + line * length;
    for (std::size_t x = 0; x < length;) {
      std::size_t count = 1;
      while (x + count < length && count < 63 && p[x + count] == p[x]) ++count;
      // A single byte of C0h or above must be written as a run of one (C1h, value); otherwise a
      // decoder would read it as a count.
      if (count == 1 && p[x] < 0xC0) {
        put8(out, p[x]);
      } else {
        put8(out, 0xC0 | count);
        put8(out, p[x]);
      }
      x += count;
    }
  }
  if (!sixteen) {
    put8(out, kPaletteMarker);
    out.insert(out.end(), picture.palette256.begin(), picture.palette256.end());
  }
  return out;
}

// ok stays false until the very end. On any error, error holds the reason, and the picture may be
// partly filled and must not be used.
Picture read_picture_record(std::span<const std::uint8_t> data, std::size_t& record_bytes,
                            std::string& error, bool& ok) {
  ok = false;
  Picture picture;
  if (data.size() < kHeaderBytes) {
    error = "the picture record's header is cut short by the end of the file";
    return picture;
  }
  if (data[h::kManufacturer] != pcx_format::kManufacturerZsoft) {
    error = "the picture record does not begin with 0Ah";
    return picture;
  }
  const unsigned xmax = get16(data, h::kXmax);
  const unsigned planes_word = get16(data, h::kReserved);
  // The form is told by Xmax and the word at kReserved alone: 13Fh (319) means 320 wide, and 27Fh
  // (639) means 640 wide.
  if (xmax == 0x13F && planes_word == 0x0100) {
    picture.kind = PictureKind::k320x200x256;
  } else if (xmax == 0x27F && planes_word == 0x0400) {
    picture.kind = PictureKind::k640x480x16;
  } else {
    error = "the reader rejects this picture record (Xmax " + std::to_string(xmax) +
            ", planes word " + std::to_string(planes_word) + ")";
    return picture;
  }
  std::copy(data.begin() + h::kExtras, data.begin() + h::kReserved, picture.header_extras.begin());
  const std::size_t total = picture.line_count() * picture.line_bytes();
  picture.lines.reserve(total);
  std::size_t at = kHeaderBytes;
  // total counts all lines together, so runs here may cross line ends freely.
  while (picture.lines.size() < total) {
    if (at >= data.size()) {
      error = "the picture record's image data is cut short by the end of the file";
      return picture;
    }
    const std::uint8_t b = data[at++];
    // Only C1h to FFh start a run; this differs from read_pcx_file, which also treats C0h as a
    // run.
    if (b > 0xC0) {
      if (at >= data.size()) {
        error = "the picture record's last run has no value byte";
        return picture;
      }
      // Clipped to what is still missing, so a final run cannot overfill the picture.
      const std::size_t count = std::min<std::size_t>(b & 0x3F, total - picture.lines.size());
      picture.lines.insert(picture.lines.end(), count, data[at++]);
    } else {
      picture.lines.push_back(b);  // C0h included: the reader takes it as a literal
    }
  }
  if (picture.kind == PictureKind::k320x200x256) {
    if (!span_fits(at, 1 + 768, data.size())) {
      error = "the picture record's palette is cut short by the end of the file";
      return picture;
    }
    ++at;  // the marker, which the reader skips without a test
    std::copy(data.begin() + at, data.begin() + at + 768, picture.palette256.begin());
    at += 768;
  }
  // The record's total length, marker and palette included, so the caller can find where the next
  // data starts.
  record_bytes = at;
  ok = true;
  return picture;
}

}  // namespace kelvo::make
