#include "platform/keyboard.h"

#include "platform/pc_options.h"

namespace kelvo::platform {

namespace {
// The refresh toggle of port 61h bit 4 flips every 18 PIT input clocks.
constexpr std::uint64_t kRefreshClocks = 18;

std::uint64_t refresh_periods(Picos now) {
  return std::uint64_t((unsigned __int128)now * 1193182 / (kRefreshClocks * kPicosPerSecond));
}
}  // namespace

Keyboard::Keyboard(Machine& machine, const PcOptions& options) : m_(machine), bios_(machine, options) {
  m_.attach_ports(0x60, 0x61, this);
  m_.attach_ports(0x64, 0x64, this);
  m_.add_timed_device(this);
}

void Keyboard::key_down(Key key, bool repeat) {
  if (repeat && key == Key::Pause) return;
  for (std::uint8_t b : make_bytes(key)) enqueue(b);
}

void Keyboard::key_up(Key key) {
  for (std::uint8_t b : break_bytes(key)) enqueue(b);
}

void Keyboard::press(Key key) {
  key_down(key);
  key_up(key);
}

void Keyboard::send_raw(std::uint8_t byte) { enqueue(byte); }

void Keyboard::enqueue(std::uint8_t byte) {
  if (queue_.size() >= kQueueBytes) {
    queue_.back() = 0x00;  // overrun: the keyboard reports it and drops the rest
    return;
  }
  queue_.push_back(byte);
  if (!output_full_) schedule(m_.now() + kByteTime);
}

void Keyboard::schedule(Picos at) {
  if (next_delivery_ == kNever || at < next_delivery_) next_delivery_ = at;
  m_.reschedule();  // a key from the host arrives between port accesses
}

Picos Keyboard::next_event() const {
  if (output_full_ || queue_.empty() || !enabled_) return kNever;
  return next_delivery_;
}

void Keyboard::run_until(Picos now) {
  if (output_full_ || queue_.empty() || !enabled_ || now < next_delivery_) return;
  output_ = queue_.front();
  queue_.pop_front();
  output_full_ = true;
  next_delivery_ = kNever;
  m_.raise_irq(1);
}

std::uint8_t Keyboard::port_in(std::uint16_t port) {
  switch (port) {
    case 0x60:
      if (output_full_) {
        output_full_ = false;
        if (!queue_.empty()) schedule(m_.now() + kByteTime);
      }
      return output_;  // an empty buffer reads as the last byte again
    case 0x61: {
      const bool refresh = (refresh_periods(m_.now()) & 1) != 0;
      return std::uint8_t((port61_ & 0x0F) | (refresh ? 0x10 : 0));
    }
    default:
      return std::uint8_t(0x14 | (output_full_ ? 0x01 : 0));
  }
}

void Keyboard::port_out(std::uint16_t port, std::uint8_t value) {
  switch (port) {
    case 0x60:
      // A command to the keyboard: answered before the keys queued behind it
      // would be on a real keyboard too, but only the answer matters here.
      if (value == 0xFF) {
        enqueue(0xFA);
        enqueue(0xAA);
      } else {
        enqueue(value == 0xEE ? 0xEE : 0xFA);
      }
      return;
    case 0x61:
      if ((port61_ & 0x80) && !(value & 0x80)) ++ack_pulses_;
      port61_ = value;
      return;
    default:
      if (value == 0xAD) enabled_ = false;
      if (value == 0xAE) {
        enabled_ = true;
        if (!output_full_ && !queue_.empty()) schedule(m_.now() + kByteTime);
      }
      return;
  }
}

Picos Keyboard::next_change(std::uint16_t port, Picos now) {
  if (port == 0x61) {
    // The next flip of the refresh toggle: the first period boundary after now.
    const std::uint64_t next = refresh_periods(now) + 1;
    const unsigned __int128 num = (unsigned __int128)next * kRefreshClocks * kPicosPerSecond;
    return Picos((num + 1193182 - 1) / 1193182);
  }
  if (port == 0x64 && !output_full_) return next_event() == kNever ? now : next_event();
  return now;
}

}  // namespace kelvo::platform
