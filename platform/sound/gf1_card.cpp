/*
 * Emulates the GF1 as a sound card that makes its own output from on-board DRAM. Port writes
 * select a voice and a register, and write_register catches up the output already due before it
 * changes any setting. produce fills the DAC's byte stream in blocks of up to kFramesPerProduce
 * frames through mix. For each voice, mix interpolates samples from DRAM, steps the 20.9 address
 * with its loop rules and steps the volume ramp. update_dac starts, restarts or stops the DAC
 * after changes to the mix control, reset or voice count, because the output rate depends on the
 * number of active voices.
 */
#include "platform/sound/gf1_card.h"

#include <algorithm>

namespace kelvo::platform {

namespace {
// 29 bits in all, matching the 20-bit address with a 9-bit fraction.
constexpr std::uint32_t kAddressMask = (1u << 29) - 1;  // 20 bits and a 9-bit fraction
constexpr std::uint8_t kStopped = 0x01, kStop = 0x02, kSixteenBit = 0x04, kLoop = 0x08, kBidirectional = 0x10,
                       kBackwards = 0x40;
constexpr std::uint32_t kFramesPerProduce = 1024;

// Masking with 7Fh makes the read-back indexes at 80h and above count as 16-bit too, for port
// 105h. Index 43h is the one global register here that takes two bytes.
bool is_sixteen_bit_register(std::uint8_t index) {
  switch (index & 0x7F) {
    case 0x01: case 0x02: case 0x03: case 0x04: case 0x05: case 0x09: case 0x0A: case 0x0B: return true;
    default: return index == 0x43;
  }
}

// The register pair's 16-bit halves as one 20.9 address.
std::uint32_t set_high(std::uint32_t address, std::uint16_t high) {
  // The high register's 13 bits become bits 16-28 of the value, which are address bits 19-7. The
  // low half is kept.
  return ((std::uint32_t(high & 0x1FFF) << 16) | (address & 0xFFFF)) & kAddressMask;
}
// Replaces address bits 6-0 and the fraction, keeping the high half.
std::uint32_t set_low(std::uint32_t address, std::uint16_t low) { return (address & ~0xFFFFu) | low; }
}  // namespace

Gf1Card::Gf1Card(Machine& machine, DmaController& dma, const SoundOptions& options)
    : SoundCard(machine, dma, options), dram_(kDramBytes, 0), mix_buffer_(2 * kFramesPerProduce), sum_(2 * kFramesPerProduce) {
  m_.attach_ports(options.port, std::uint16_t(options.port + 0x0F), this);
  m_.attach_ports(std::uint16_t(options.port + 0x100), std::uint16_t(options.port + 0x10F), this);
  reset_card();
}

std::uint32_t Gf1Card::volume_gain(std::uint16_t volume12) {
  // 4-bit exponent, 8-bit mantissa: (1 + m / 256) x 2^e, full scale at 4095.
  const std::uint32_t exponent = (volume12 >> 8) & 0x0F, mantissa = volume12 & 0xFF;
  // A volume of 0 gives 1, 800h gives 256, and FFFh gives (511 << 15) >> 8 = 65408, just below
  // unity.
  return ((256 + mantissa) << exponent) >> 8;
}

void Gf1Card::reset_card() {
  for (Voice& v : voices_) v = Voice{};
  // DRAM, the mix control, the DRAM I/O address and the selections survive a reset. Only the
  // voices, the voice count and the DMA and timer control bytes return to their defaults.
  active_voices_ = 14;
  dma_control_ = timer_control_ = 0;
}

void Gf1Card::update_dac() {
  // The speaker follows the line-out bit whether or not the synthesiser runs. The DAC restarts
  // whenever the format changes, so 14 voices give 44100 Hz and 32 give 617400 / 32 = 19293 Hz.
  set_speaker(line_out());
  if (!running()) {
    if (playing()) dac_stop();
    return;
  }
  const CardFormat format{output_rate_hz(), 2, 16};
  if (!playing() || !(this->format() == format)) dac_start(format, 0, kFramesPerProduce * 4, true);
}

std::uint8_t Gf1Card::port_in(std::uint16_t port) {
  const std::uint16_t at = std::uint16_t(port - options_.port);
  switch (at) {
    case 0x006: return 0x00;
    case 0x102: return voice_select_;
    case 0x103: return register_select_;
    // Reads use the 80h-based voice indexes. Port 104h returns the low byte, and 105h returns the
    // high byte of a 16-bit register or the whole value of an 8-bit one.
    case 0x104: return std::uint8_t(read_register(register_select_));
    case 0x105: {
      const std::uint16_t v = read_register(register_select_);
      return is_sixteen_bit_register(register_select_) ? std::uint8_t(v >> 8) : std::uint8_t(v);
    }
    // Registers 43h and 44h keep dram_address_ at or below FFFFFh, so this index always stays
    // inside the 1 MB buffer.
    case 0x107: return dram_[dram_address_];
    default: return 0xFF;
  }
}

void Gf1Card::port_out(std::uint16_t port, std::uint8_t value) {
  const std::uint16_t at = std::uint16_t(port - options_.port);
  switch (at) {
    case 0x000:
      // Output already due is produced with the old line-out state before the new one takes
      // effect.
      catch_up();
      mix_control_ = value;
      update_dac();
      return;
    // The 5-bit mask keeps the voice index within the 32 voices.
    case 0x102: voice_select_ = value & 0x1F; return;
    case 0x103: register_select_ = value; return;
    case 0x104: write_register(register_select_, value, false); return;
    case 0x105: write_register(register_select_, value, true); return;
    case 0x107: dram_[dram_address_] = value; return;
    default: return;
  }
}

std::uint16_t Gf1Card::read_register(std::uint8_t index) const {
  const Voice& v = voices_[voice_select_];
  switch (index) {
    case 0x80: return v.control;
    case 0x81: return v.frequency;
    case 0x82: return std::uint16_t(v.start >> 16);
    case 0x83: return std::uint16_t(v.start);
    case 0x84: return std::uint16_t(v.end >> 16);
    case 0x85: return std::uint16_t(v.end);
    case 0x86: return v.ramp_rate;
    case 0x87: return v.ramp_start;
    case 0x88: return v.ramp_end;
    case 0x89: return v.volume;
    case 0x8A: return std::uint16_t(v.current >> 16);
    case 0x8B: return std::uint16_t(v.current);
    case 0x8C: return v.pan;
    case 0x8D: return v.ramp_control;
    case 0x8E: return std::uint16_t(0xC0 | (active_voices_ - 1));
    case 0x8F: return 0xE0 | voice_select_;  // no voice interrupt pending
    case 0x41: return dma_control_;
    case 0x45: return timer_control_;
    case 0x4C: return reset_;
    default: return 0xFF;
  }
}

void Gf1Card::write_register(std::uint8_t index, std::uint16_t byte, bool high_byte) {
  // What the voices played so far was played with the old settings.
  catch_up();
  Voice& v = voices_[voice_select_];
  // Only the byte being written changes, so a 16-bit write is a low byte to 104h followed by a
  // high byte to 105h.
  const auto merge16 = [&](std::uint16_t old) {
    return high_byte ? std::uint16_t((old & 0x00FF) | (byte << 8)) : std::uint16_t((old & 0xFF00) | byte);
  };
  // 8-bit registers take their value through the high data port only.
  if (!is_sixteen_bit_register(index) && !high_byte) return;
  switch (index) {
    // Setting the stop bit also sets the stopped bit, and bit 7 is dropped.
    case 0x00: v.control = std::uint8_t(byte & 0x7F); if (v.control & kStop) v.control |= kStopped; return;
    case 0x01: v.frequency = merge16(v.frequency); return;
    case 0x02: v.start = set_high(v.start, merge16(std::uint16_t(v.start >> 16))); return;
    case 0x03: v.start = set_low(v.start, merge16(std::uint16_t(v.start))); return;
    case 0x04: v.end = set_high(v.end, merge16(std::uint16_t(v.end >> 16))); return;
    case 0x05: v.end = set_low(v.end, merge16(std::uint16_t(v.end))); return;
    case 0x06: v.ramp_rate = std::uint8_t(byte); return;
    case 0x07: v.ramp_start = std::uint8_t(byte); return;
    case 0x08: v.ramp_end = std::uint8_t(byte); return;
    // The low four bits of the volume are always cleared.
    case 0x09: v.volume = std::uint16_t(merge16(v.volume) & 0xFFF0); return;
    case 0x0A: v.current = set_high(v.current, merge16(std::uint16_t(v.current >> 16))); return;
    case 0x0B: v.current = set_low(v.current, merge16(std::uint16_t(v.current))); return;
    case 0x0C: v.pan = std::uint8_t(byte & 0x0F); return;
    case 0x0D:
      v.ramp_control = std::uint8_t(byte & 0x7F);
      if (v.ramp_control & kStop) v.ramp_control |= kStopped;
      // Restarts the ramp's frame divider.
      v.ramp_frames = 0;
      return;
    case 0x0E:
      // Byte 1Fh gives 32 voices. Byte 00h asks for 1 and is raised to 14, and 3Fh asks for 64 and
      // is cut to 32. The DAC is updated because the rate changes with the voice count.
      active_voices_ = std::clamp((byte & 0x3F) + 1, 14, kVoices);
      update_dac();
      return;
    case 0x41: dma_control_ = std::uint8_t(byte); return;
    // The low half changes while bits 16-19 stay.
    case 0x43: dram_address_ = (dram_address_ & 0xF0000) | merge16(std::uint16_t(dram_address_)); return;
    case 0x44: dram_address_ = (dram_address_ & 0xFFFF) | (std::uint32_t(byte & 0x0F) << 16); return;
    case 0x45: timer_control_ = std::uint8_t(byte); return;
    case 0x46: timer1_ = std::uint8_t(byte); return;
    case 0x47: timer2_ = std::uint8_t(byte); return;
    case 0x4C:
      // Bit 0 clear holds the synthesiser in reset.
      if (!(byte & 0x01)) reset_card();
      reset_ = std::uint8_t(byte & 0x07);
      update_dac();
      return;
    default: return;
  }
}

std::int32_t Gf1Card::sample_at(const Voice& v, std::uint32_t address) const {
  if (v.control & kSixteenBit) {
    // 16-bit data: word addresses within a 256 KB bank.
    const std::uint32_t byte_at = (address & 0xC0000) | ((address & 0x1FFFF) << 1);
    return std::int16_t(dram(byte_at) | (dram(byte_at + 1) << 8));
  }
  // An 8-bit sample is signed and scaled by 256 to the 16-bit range.
  return std::int32_t(std::int8_t(dram(address))) << 8;
}

void Gf1Card::step_address(Voice& v) {
  // A frequency of 1024 steps 512/512, exactly one sample per frame.
  const std::uint32_t step = v.frequency >> 1;  // in 1/512 sample
  if (v.control & kBackwards) {
    v.current = (v.current - step) & kAddressMask;
    // After masking, going below 0 wraps to near 2^29. The 2^28 test treats that as having passed
    // the start rather than as being far above it.
    if (v.current > v.start && v.current - v.start < (1u << 28)) return;
    if (v.control & kLoop) {
      if (v.control & kBidirectional) {
        v.control &= std::uint8_t(~kBackwards);
        // A bidirectional loop mirrors the overshoot back above the start. A plain loop carries it
        // on from the end downwards.
        v.current = v.start + (v.start - v.current);
      } else {
        v.current = v.end - (v.start - v.current);
      }
    } else {
      v.current = v.start;
      v.control |= kStopped;
    }
    return;
  }
  v.current = (v.current + step) & kAddressMask;
  if (v.current < v.end) return;
  if (v.control & kLoop) {
    if (v.control & kBidirectional) {
      v.control |= kBackwards;
      v.current = v.end - (v.current - v.end);
    } else {
      // Example: start 1000h, end 3000h, current 2F00h and a step of 200h reach 3100h, which wraps
      // to 1100h.
      v.current = v.start + (v.current - v.end);
    }
  } else {
    v.current = v.end;
    v.control |= kStopped;
  }
}

void Gf1Card::step_ramp(Voice& v) {
  if (v.ramp_control & kStopped) return;
  static constexpr std::uint32_t kEvery[4] = {1, 8, 64, 512};
  // Bits 6-7 of the rate choose whether the ramp steps every 1, 8, 64 or 512 frames.
  if (++v.ramp_frames < kEvery[v.ramp_rate >> 6]) return;
  v.ramp_frames = 0;
  // In the volume register's units: the increment counts in the 12-bit
  // volume (bits 4-15), the limits are its top 8 bits.
  const int step = (v.ramp_rate & 0x3F) << 4;
  // Example: rate 05h gives a step of 50h, and a ramp start of 40h gives a lower limit of 4000h.
  const int low = v.ramp_start << 8, high = v.ramp_end << 8;
  int volume = v.volume;
  if (v.ramp_control & kBackwards) {
    volume -= step;
    if (volume > low) return void(v.volume = std::uint16_t(volume));
    if (v.ramp_control & kLoop) {
      if (v.ramp_control & kBidirectional) v.ramp_control &= std::uint8_t(~kBackwards);
      // At a limit, a bidirectional loop turns round and stays at the limit it reached, while a
      // plain loop jumps to the opposite limit and starts over.
      volume = (v.ramp_control & kBidirectional) ? low : high;
    } else {
      volume = low;
      v.ramp_control |= kStopped;
    }
  } else {
    volume += step;
    if (volume < high) return void(v.volume = std::uint16_t(volume));
    if (v.ramp_control & kLoop) {
      if (v.ramp_control & kBidirectional) v.ramp_control |= kBackwards;
      volume = (v.ramp_control & kBidirectional) ? high : low;
    } else {
      volume = high;
      v.ramp_control |= kStopped;
    }
  }
  v.volume = std::uint16_t(std::clamp(volume, 0, 0xFFF0));
}

void Gf1Card::mix(std::span<std::int16_t> out, std::size_t frames) {
  // sum_ grows when more frames are asked for than it was built with. The caller's out must hold 2
  // * frames samples.
  if (sum_.size() < 2 * frames) sum_.resize(2 * frames);
  std::fill(sum_.begin(), sum_.begin() + std::ptrdiff_t(2 * frames), 0);
  for (int n = 0; n < active_voices_; ++n) {
    Voice& v = voices_[std::size_t(n)];
    // A voice whose sample has stopped but whose ramp still runs adds silence, yet its volume
    // keeps moving.
    if ((v.control & kStopped) && (v.ramp_control & kStopped)) continue;
    // Pan 7 sends 8/15 of the value left and 7/15 right. Pan 0 sends it fully left.
    const std::int32_t right_pan = v.pan, left_pan = 15 - v.pan;
    const bool ramping = !(v.ramp_control & kStopped);
    std::uint32_t gain = volume_gain(v.volume >> 4);
    for (std::size_t f = 0; f < frames; ++f) {
      std::int32_t value = 0;
      if (!(v.control & kStopped)) {
        const std::uint32_t at = v.current >> 9, fraction = v.current & 0x1FF;
        const std::int32_t a = sample_at(v, at), b = sample_at(v, at + 1);
        // With a = 1000, b = 2000 and a fraction of 256, the result is 1000 + (1000 * 256 >> 9) =
        // 1500.
        const std::int32_t interpolated = a + (((b - a) * std::int32_t(fraction)) >> 9);
        value = std::int32_t((std::int64_t(interpolated) * gain) >> 16);
        step_address(v);
      }
      if (ramping) {
        step_ramp(v);
        // The new gain applies from the next frame on.
        gain = volume_gain(v.volume >> 4);
      }
      sum_[2 * f] += value * left_pan / 15;
      sum_[2 * f + 1] += value * right_pan / 15;
    }
  }
  for (std::size_t i = 0; i < 2 * frames; ++i) out[i] = std::int16_t(std::clamp(sum_[i], -32768, 32767));
}

std::size_t Gf1Card::produce(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    // Each frame is 4 bytes. A tail shorter than 4 bytes is left unfilled and uncounted, and no
    // block exceeds mix_buffer_.
    const std::size_t frames = std::min<std::size_t>((out.size() - done) / 4, kFramesPerProduce);
    if (frames == 0) break;
    mix(mix_buffer_, frames);
    for (std::size_t i = 0; i < 2 * frames; ++i) {
      // Each sample is stored little-endian, low byte first.
      const auto s = std::uint16_t(mix_buffer_[i]);
      out[done + 2 * i] = std::uint8_t(s);
      out[done + 2 * i + 1] = std::uint8_t(s >> 8);
    }
    done += 4 * frames;
  }
  return done;
}

}  // namespace kelvo::platform
