// Host door: the host's local time sets the CMOS clock when no time is given.
#include "platform/cmos.h"

#include <ctime>

#include "platform/pc_options.h"

namespace kelvo::platform {

namespace {
constexpr std::uint32_t kSecondsPerDay = 86400;
constexpr std::uint8_t kStatusARunning = 0x26;  // divider 010b (32768 Hz time base), rate 6 (1024 Hz)
constexpr std::uint8_t kStatusAStill = 0x66;    // divider 110b: held in reset, the clock stands

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
std::int64_t days_from_civil(int y, int m, int d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = int(y - era * 400);
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void civil_from_days(std::int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int doe = int(z - era * 146097);
  const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp + (mp < 10 ? 3 : -9);
  y = int(yoe + era * 400) + (m <= 2);
}
}  // namespace

Cmos::Cmos(Machine& machine, const PcOptions& options) : m_(machine), still_(options.clock_still) {
  m_.attach_ports(0x70, 0x71, this);
  if (options.clock_hms) {
    const auto& hms = *options.clock_hms;
    boot_days_ = days_from_civil(1994, 1, 1);
    boot_second_ = std::uint32_t(((hms[0] % 24) * 3600 + (hms[1] % 60) * 60 + hms[2] % 60 + kSecondsPerDay) %
                                 kSecondsPerDay);
  } else {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    boot_days_ = days_from_civil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    boot_second_ = std::uint32_t(local.tm_hour * 3600 + local.tm_min * 60 + (local.tm_sec % 60));
  }
  ram_[0x0A] = still_ ? kStatusAStill : kStatusARunning;
  ram_[0x0B] = 0x02;
  ram_[0x0D] = 0x80;
}

Cmos::Time Cmos::now_time() const {
  const std::uint64_t elapsed_seconds = still_ ? 0 : m_.now() / kPicosPerSecond;
  const std::uint64_t total = std::uint64_t(boot_second_) + elapsed_seconds;
  const std::int64_t days = boot_days_ + std::int64_t(total / kSecondsPerDay);
  const auto sod = std::uint32_t(total % kSecondsPerDay);
  Time t{};
  civil_from_days(days, t.year, t.month, t.day);
  t.weekday = int(((days % 7) + 7 + 4) % 7) + 1;  // 1970-01-01 was a Thursday
  t.hour = int(sod / 3600);
  t.minute = int(sod / 60 % 60);
  t.second = int(sod % 60);
  return t;
}

std::uint32_t Cmos::seconds_of_day() const {
  const Time t = now_time();
  return std::uint32_t(t.hour * 3600 + t.minute * 60 + t.second);
}

std::uint8_t Cmos::encode(int value) const {
  if (ram_[0x0B] & 0x04) return std::uint8_t(value);  // binary
  return std::uint8_t(((value / 10) << 4) | (value % 10));
}

std::uint8_t Cmos::encode_hour(int hour) const {
  if (ram_[0x0B] & 0x02) return encode(hour);
  const int h12 = hour % 12 == 0 ? 12 : hour % 12;
  return std::uint8_t(encode(h12) | (hour >= 12 ? 0x80 : 0));
}

std::uint8_t Cmos::read_register(std::uint8_t reg) const {
  reg &= 0x7F;
  if (held_[reg]) return ram_[reg];
  switch (reg) {
    case 0x00: return encode(now_time().second);
    case 0x02: return encode(now_time().minute);
    case 0x04: return encode_hour(now_time().hour);
    case 0x06: return encode(now_time().weekday);
    case 0x07: return encode(now_time().day);
    case 0x08: return encode(now_time().month);
    case 0x09: return encode(now_time().year % 100);
    case 0x32: return encode(now_time().year / 100);
    case 0x0A: {
      const Picos into_second = m_.now() % kPicosPerSecond;
      const bool uip = !still_ && into_second >= kPicosPerSecond - kUpdateWindow;
      return std::uint8_t((ram_[0x0A] & 0x7F) | (uip ? 0x80 : 0));
    }
    default: return ram_[reg];
  }
}

void Cmos::set_raw(std::uint8_t reg, std::uint8_t value) {
  reg &= 0x7F;
  ram_[reg] = value;
  held_[reg] = true;
}

void Cmos::release_raw(std::uint8_t reg) {
  reg &= 0x7F;
  held_[reg] = false;
  // The status registers keep their boot values underneath.
  if (reg == 0x0A) ram_[reg] = still_ ? kStatusAStill : kStatusARunning;
  if (reg == 0x0B) ram_[reg] = 0x02;
  if (reg == 0x0D) ram_[reg] = 0x80;
}

std::uint8_t Cmos::port_in(std::uint16_t port) {
  if (port == 0x70) return 0xFF;  // the index port is write-only
  return read_register(index_);
}

void Cmos::port_out(std::uint16_t port, std::uint8_t value) {
  if (port == 0x70) {
    index_ = std::uint8_t(value & 0x7F);
    nmi_masked_ = (value & 0x80) != 0;
    return;
  }
  switch (index_) {
    case 0x0A: ram_[0x0A] = std::uint8_t(value & 0x7F); return;  // UIP is read-only
    case 0x0B: ram_[0x0B] = value; return;                          // the format applies at once
    case 0x0C:
    case 0x0D: return;                                              // read-only
    default: set_raw(index_, value); return;
  }
}

Picos Cmos::next_change(std::uint16_t port, Picos now) {
  // Registers that never change by themselves are polled as they are; on a
  // still clock that is all of them.
  if (port != 0x71 || still_ || (held_[index_] && index_ != 0x0A)) return now;
  // Every time and date register changes only at a second boundary; status
  // A also at the start of the update window.
  const Picos second_start = now - now % kPicosPerSecond;
  const Picos window = second_start + kPicosPerSecond - kUpdateWindow;
  switch (index_) {
    case 0x00: case 0x02: case 0x04: case 0x06: case 0x07: case 0x08: case 0x09: case 0x32:
      return second_start + kPicosPerSecond;
    case 0x0A: return now < window ? window : second_start + kPicosPerSecond;
    default: return now;
  }
}

}  // namespace kelvo::platform
