// Watches the first cell of the page area (row 1, column 0) on the emulated
// screen while the machine runs, and notes each change with its time: with
// pages whose cells tell page and column apart, the changes spell out the
// windows a slide showed, frame by frame.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/pc.h"

namespace kelvo::fixture {

class SlideRecorder : public platform::TimedDevice {
 public:
  struct Change {
    platform::Picos at;
    std::uint8_t character;
    std::uint8_t attribute;
  };

  static constexpr platform::Picos kPeriod = platform::kPicosPerMilli / 4;

  explicit SlideRecorder(platform::Machine& m) : m_(m) {
    last_ = read();
    next_ = m.now() + kPeriod;
    m.add_timed_device(this);
  }

  platform::Picos next_event() const override { return next_; }
  void run_until(platform::Picos now) override {
    const Cell c = read();
    if (c.character != last_.character || c.attribute != last_.attribute) {
      changes.push_back({now, c.character, c.attribute});
      last_ = c;
    }
    next_ = now + kPeriod;
  }

  std::vector<Change> changes;

 private:
  struct Cell {
    std::uint8_t character, attribute;
  };
  std::uint8_t byte(std::uint32_t linear) const {
    if (auto* d = m_.memory().device_at(linear)) return d->mem_read(linear);
    return m_.memory().ram(linear, 1)[0];
  }
  Cell read() const { return {byte(0xB80A0), byte(0xB80A1)}; }

  platform::Machine& m_;
  Cell last_{};
  platform::Picos next_ = 0;
};

}  // namespace kelvo::fixture
