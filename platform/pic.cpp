/*
 * Models the master 8259A with three registers and a host-side latch. raise() and
 * raise_from_host_thread() set request bits; the machine's check points ask any_unmasked_request()
 * and has_deliverable(); acknowledge() moves the chosen line from request to in-service until an
 * EOI written to port 20h clears it.
 */
#include "platform/pic.h"

namespace kelvo::platform {

std::uint8_t Pic::port_in(std::uint16_t port) {
  if ((port & 1) == 1) return imr_;
  collect_async();
  return read_isr_ ? isr_ : irr_;
}

void Pic::port_out(std::uint16_t port, std::uint8_t value) {
  if ((port & 1) == 1) {
    if (init_words_left_ > 0) {
      --init_words_left_;  // ICW2, ICW3, ICW4: the BIOS's set-up stays
      return;
    }
    imr_ = value;
    return;
  }
  if (value & 0x10) {  // ICW1: ICW2 follows, ICW3 unless single (bit 1), ICW4 if bit 0
    // ICW1 11h asks for ICW2, ICW3 and ICW4 (3 words), 13h skips ICW3 (2). The request register is
    // left as it was.
    init_words_left_ = 1 + ((value & 0x02) ? 0 : 1) + ((value & 0x01) ? 1 : 0);
    imr_ = 0;
    isr_ = 0;
    read_isr_ = false;
    return;
  }
  if (value & 0x08) {  // OCW3
    if (value & 0x02) read_isr_ = (value & 0x01) != 0;
    return;
  }
  switch (value & 0xE0) {
    case 0x20:  // non-specific EOI
      for (int i = 0; i < 8; ++i)
        if (isr_ & (1u << i)) {
          isr_ = std::uint8_t(isr_ & ~(1u << i));
          break;
        }
      return;
    case 0x60:  // specific EOI
      isr_ = std::uint8_t(isr_ & ~(1u << (value & 7)));
      return;
    default:
      return;  // rotations and no-ops
  }
}

void Pic::raise(int line) {
  if (line >= 0 && line < 8) irr_ = std::uint8_t(irr_ | (1u << line));
}

void Pic::raise_from_host_thread(int line) {
  if (line >= 0 && line < 8) async_irr_.fetch_or(std::uint8_t(1u << line));
}

void Pic::collect_async() {
  // exchange() takes and clears the host bits in one step, so a line raised just after it stays
  // for the next collect.
  if (async_irr_.load(std::memory_order_relaxed)) irr_ = std::uint8_t(irr_ | async_irr_.exchange(0));
}

bool Pic::has_deliverable() const {
  const std::uint8_t pending = std::uint8_t((irr_ | async_irr_.load(std::memory_order_relaxed)) & ~imr_);
  if (pending == 0) return false;  // every check point asks; nearly always nothing waits
  for (int i = 0; i < 8; ++i) {
    if (isr_ & (1u << i)) return false;
    if (pending & (1u << i)) return true;
  }
  return false;
}

std::optional<int> Pic::acknowledge() {
  collect_async();
  const std::uint8_t pending = std::uint8_t(irr_ & ~imr_);
  for (int i = 0; i < 8; ++i) {
    if (isr_ & (1u << i)) return std::nullopt;
    if (pending & (1u << i)) {
      irr_ = std::uint8_t(irr_ & ~(1u << i));
      isr_ = std::uint8_t(isr_ | (1u << i));
      return i;
    }
  }
  return std::nullopt;
}

}  // namespace kelvo::platform
