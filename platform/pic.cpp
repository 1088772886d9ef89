#include "platform/pic.h"

namespace kelvo::platform {

std::uint8_t Pic::port_in(std::uint16_t port) {
  if ((port & 1) == 1) return imr_;
  return irr_;  // OCW3 default read: request register
}

void Pic::port_out(std::uint16_t port, std::uint8_t value) {
  if ((port & 1) == 1) {
    imr_ = value;
    return;
  }
  if (value == 0x20) {  // non-specific EOI
    for (int i = 0; i < 8; ++i)
      if (isr_ & (1u << i)) {
        isr_ = std::uint8_t(isr_ & ~(1u << i));
        break;
      }
  }
}

void Pic::raise(int line) { irr_ = std::uint8_t(irr_ | (1u << line)); }

void Pic::raise_from_host_thread(int line) { async_irr_.fetch_or(std::uint8_t(1u << line)); }

void Pic::collect_async() {
  if (async_irr_.load(std::memory_order_relaxed)) irr_ = std::uint8_t(irr_ | async_irr_.exchange(0));
}

bool Pic::has_deliverable() const {
  const std::uint8_t pending = std::uint8_t((irr_ | async_irr_.load(std::memory_order_relaxed)) & ~imr_);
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
