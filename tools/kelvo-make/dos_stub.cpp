#include "tools/kelvo-make/dos_stub.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "formats/carried_song_format.h"

namespace kelvo::make {
namespace {
constexpr unsigned kStackBytes = 256;
}  // namespace

Bytes dos_stub(std::span<const std::uint8_t> song) {
  // 32-byte header, no relocations; with a song one more paragraph holds
  // the locator that tells the reader's loader where the song lies.
  const unsigned kHeaderParagraphs = song.empty() ? 2 : carried_song::kHeaderParagraphs;
  // Real-mode code at load offset 0 (CS = load segment, IP = 0):
  //   0E          push cs
  //   1F          pop ds            ; DS = the code segment, where the text is
  //   BA lo hi    mov dx, message
  //   B4 09       mov ah, 09h       ; DOS: print "$"-terminated text
  //   CD 21       int 21h
  //   B8 rc 4C    mov ax, 4C00h + rc ; DOS: end with a return code
  //   CD 21       int 21h
  Bytes code = {0x0E, 0x1F, 0xBA, 0x00, 0x00, 0xB4, 0x09, 0xCD,
                0x21, 0xB8, kStubReturnCode, 0x4C, 0xCD, 0x21};
  set16(code, 3, static_cast<unsigned>(code.size()));
  const std::string text = std::string(kStubMessage) + "\r\n$";
  code.insert(code.end(), text.begin(), text.end());
  while (code.size() % 16 != 0) code.push_back(0);
  const unsigned code_paragraphs = static_cast<unsigned>(code.size() / 16);

  const std::size_t song_at = kHeaderParagraphs * 16 + code.size();
  const std::size_t song_padded = (song.size() + 15) / 16 * 16;
  const std::size_t total = song_at + song_padded;
  if (total > 0xFFFF * 512u) throw std::invalid_argument("the song does not fit a DOS program's image");
  Bytes image(total, 0);
  image[0] = 'M';
  image[1] = 'Z';
  set16(image, 2, total % 512);              // bytes in the last page (0: full)
  set16(image, 4, (total + 511) / 512);      // pages, the last one partial
  set16(image, 6, 0);                        // relocation entries
  set16(image, 8, kHeaderParagraphs);        // header size in paragraphs
  set16(image, 10, kStackBytes / 16);        // minimum extra memory: the stack
  set16(image, 12, 0xFFFF);                  // maximum extra memory
  set16(image, 14, static_cast<unsigned>(code_paragraphs + song_padded / 16));  // SS: behind code and song
  set16(image, 16, kStackBytes);             // SP
  set16(image, 18, 0);                       // checksum (unused by DOS)
  set16(image, 20, 0);                       // IP
  set16(image, 22, 0);                       // CS
  set16(image, 24, 0x1C);                    // relocation table offset
  set16(image, 26, 0);                       // overlay number
  std::copy(code.begin(), code.end(), image.begin() + kHeaderParagraphs * 16);
  if (!song.empty()) {
    std::copy(std::begin(carried_song::kTag), std::end(carried_song::kTag),
              image.begin() + carried_song::kLocatorAt + carried_song::locator::kTag);
    set32(image, carried_song::kLocatorAt + carried_song::locator::kOffset, static_cast<std::uint32_t>(song_at));
    set32(image, carried_song::kLocatorAt + carried_song::locator::kLength, static_cast<std::uint32_t>(song.size()));
    std::copy(song.begin(), song.end(), image.begin() + static_cast<std::ptrdiff_t>(song_at));
  }
  return image;
}

bool mz_image_length(std::span<const std::uint8_t> file, std::uint32_t& length) {
  if (file.size() < 28) return false;
  const std::uint32_t last = get16(file, 2);
  const std::uint32_t pages = get16(file, 4);
  if (pages == 0) return false;
  length = (pages - 1) * 512 + (last == 0 ? 512 : last);
  return true;
}

}  // namespace kelvo::make
