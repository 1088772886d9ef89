// The packed form of a page inside an issue: the character plane XOR the
// key's low byte, then the stored-attribute plane XOR the key's high byte,
// 4000 bytes run-length packed in the reader's packets:
//   c in 80h-FFh, v : (c AND 7Fh) copies of v      (2 bytes)
//   c in 00h-7Fh, c bytes : those c bytes unchanged (1 + c bytes)
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "tools/kelvo-make/le_bytes.h"
#include "tools/kelvo-make/screen_page.h"

namespace kelvo::make {

constexpr std::size_t kPlaneBytes = 4000;
constexpr std::size_t kMaxPackedLength = 8192;  // the reader's half ReadBuffer

// The shortest packet stream for `data`. Among streams of equal length it
// always picks the same one, so packing a page twice gives the same bytes.
Bytes pack_rle(std::span<const std::uint8_t> data);

// Unpacks a packet stream, stopping once `limit` bytes have been produced.
// Fails (with the reason in `error`) when a packet promises more bytes than
// the stream holds.
std::optional<Bytes> unpack_rle(std::span<const std::uint8_t> packed, std::size_t limit,
                                std::string& error);

// Page <-> scrambled planes.
Bytes page_planes(const ScreenPage& page, std::uint16_t key);
ScreenPage page_from_planes(std::span<const std::uint8_t> planes, std::uint16_t key);

// A picture record's scrambling: even distances from the record's first
// byte XOR the key's low byte, odd ones the high byte. Its own inverse.
void scramble_record(std::span<std::uint8_t> record, std::uint16_t key);

}  // namespace kelvo::make
