#include "platform/sound/mixer.h"

#include <algorithm>

namespace kelvo::platform {

namespace {
constexpr std::uint64_t kOne = std::uint64_t(1) << 32;
}

Mixer::Mixer(Machine& machine) : m_(machine) {}

void Mixer::bind(std::unique_ptr<OutputDriver> driver) { driver_ = std::move(driver); }

int Mixer::open(FarPtr options_at) {
  if (!driver_) return 1;
  const MixerOptions o = MixerOptions::read(m_, options_at);
  if (o.work_physical + kWorkAreaBytes > Memory::kSize || (o.work_physical & 0x0F) != 0) return 2;
  rate_hz_ = driver_->set_rate(o.rate_hz);
  format_ = driver_->format();
  // Option bit 0 is for 8-bit cards only; a 16-bit card always mixes at 16 bits.
  mix16_ = format_.bits == 16 || (o.option_bits & 1) != 0;
  work_linear_ = o.work_physical;
  const bool needs_space = format_.bits == 8 && mix16_;
  buffer_linear_ = work_linear_ + kVolumeTableBytes + (needs_space ? kMixingSpaceBytes : 0);
  // The card plays at most the largest block of the buffer, and never across
  // a 64 KB page (128 KB for word channels), which the DMA controller cannot cross.
  std::uint32_t bytes = std::min<std::uint32_t>(o.buffer_bytes, o.max_block_bytes);
  const std::uint32_t page = driver_->format().bits == 16 && driver_->card().dma >= 4 ? 0x20000 : 0x10000;
  bytes = std::min(bytes, page - (buffer_linear_ % page));
  bytes = std::min(bytes, work_linear_ + kWorkAreaBytes - buffer_linear_);
  bytes -= bytes % format_.frame_bytes();
  buffer_bytes_ = bytes;
  buffer_frames_ = bytes / format_.frame_bytes();
  for (int e = 0; e <= 64; ++e)
    for (int b = 0; b < 256; ++b) {
      const int term = (b - 128) * e;
      table_[std::size_t(e)][std::size_t(b)] = std::int16_t(mix16_ ? term : term / 256);
    }
  open_ = buffer_frames_ > 0;
  master_volume_ = 64;
  mix_frame_ = 0;
  clear_output_buffer();
  return open_ ? 0 : 3;
}

void Mixer::start_output() {
  if (!open_ || started_) return;
  driver_->start(buffer_linear_, buffer_bytes_);
  started_ = true;
}

void Mixer::clear_output_buffer() {
  if (!open_) return;
  const auto space = m_.memory().ram(work_linear_ + kVolumeTableBytes, buffer_linear_ + buffer_bytes_ - work_linear_ -
                                                                           kVolumeTableBytes);
  std::fill(space.begin(), space.end(), std::uint8_t(0));
  const auto out = m_.memory().ram(buffer_linear_, buffer_bytes_);
  std::fill(out.begin(), out.end(), format_.silence_byte());
}

void Mixer::close() {
  if (driver_) driver_->stop();
  started_ = false;
  open_ = false;
  voice_count_ = 0;
}

void Mixer::open_voices(int count) {
  count = std::clamp(count, 0, kMaxVoices);
  // New voices start silent; the kit's default stereo picture puts even
  // voices left and odd ones right.
  for (int i = voice_count_; i < count; ++i) {
    voices_[std::size_t(i)] = Voice{};
    voices_[std::size_t(i)].panning = std::int8_t(i % 2 == 0 ? -63 : 63);
  }
  voice_count_ = std::max(voice_count_, count);
}

void Mixer::set_master_volume(std::uint16_t volume) {
  if (volume <= 64) master_volume_ = volume;
}

void Mixer::set_sample(int vi, std::uint32_t linear, std::uint32_t length, std::uint32_t loop_start,
                       std::uint32_t loop_end) {
  Voice& v = voices_[std::size_t(vi)];
  v.playing = false;
  v.data = nullptr;
  if (length == 0 || linear >= Memory::kSize || length > Memory::kSize - linear) return;
  v.data = m_.memory().ram(linear, length).data();
  v.length = length;
  const bool loops = loop_end != 0 && loop_end <= length && loop_start < loop_end;
  v.loop_start = loops ? loop_start : 0;
  v.loop_end = loops ? loop_end : 0;
  v.position = 0;
  v.playing = true;
}

void Mixer::set_position(int vi, std::uint32_t byte) {
  Voice& v = voices_[std::size_t(vi)];
  if (!v.data) return;
  v.position = std::uint64_t(byte) << 32;
  v.playing = byte < v.length;
}

void Mixer::set_rate(int vi, std::uint32_t rate_hz) {
  Voice& v = voices_[std::size_t(vi)];
  v.rate_hz = rate_hz;
  v.step = rate_hz_ ? (std::uint64_t(rate_hz) << 32) / rate_hz_ : 0;
}

void Mixer::stop_voice(int vi) { voices_[std::size_t(vi)].playing = false; }

std::uint32_t Mixer::free_frames() {
  if (!open_ || !started_) return 0;
  const std::uint32_t play = driver_->play_position() / format_.frame_bytes();
  return (play + buffer_frames_ - mix_frame_) % buffer_frames_;
}

void Mixer::mix_voice(Voice& v, std::int32_t* acc, std::uint32_t frames, int channels) {
  const std::uint64_t end = std::uint64_t(v.loop_end ? v.loop_end : v.length) << 32;
  const int e = v.volume * master_volume_ / 64;
  int el = e, er = e;
  if (channels == 2) {
    if (v.panning > 0) el = e * (63 - v.panning) / 63;
    if (v.panning < 0) er = e * (63 + v.panning) / 63;
  }
  const std::int16_t* tl = table_[std::size_t(el)].data();
  const std::int16_t* tr = table_[std::size_t(er)].data();
  const std::uint8_t* data = v.data;
  std::uint64_t pos = v.position;
  const std::uint64_t step = v.step;
  std::uint32_t done = 0;
  while (done < frames) {
    if (pos >= end) {
      if (!v.loop_end) {
        v.playing = false;
        break;
      }
      const std::uint64_t loop_len = std::uint64_t(v.loop_end - v.loop_start) << 32;
      pos = (std::uint64_t(v.loop_start) << 32) + (pos - end) % loop_len;
    }
    // Frames until the sample's end or loop end: the inner loop needs no test.
    std::uint32_t run = frames - done;
    if (step) run = std::uint32_t(std::min<std::uint64_t>(run, (end - pos + step - 1) / step));
    if (channels == 2) {
      std::int32_t* a = acc + 2 * done;
      for (std::uint32_t i = 0; i < run; ++i) {
        const std::uint8_t b = data[pos >> 32];
        a[2 * i] += tl[b];
        a[2 * i + 1] += tr[b];
        pos += step;
      }
    } else {
      std::int32_t* a = acc + done;
      for (std::uint32_t i = 0; i < run; ++i) {
        a[i] += tl[data[pos >> 32]];
        pos += step;
      }
    }
    done += run;
  }
  v.position = pos;
}

void Mixer::write_output(const std::int32_t* acc, std::uint32_t frames) {
  const std::uint32_t samples = frames * format_.channels;
  const auto out = m_.memory().ram(buffer_linear_ + mix_frame_ * format_.frame_bytes(), frames * format_.frame_bytes());
  std::uint8_t* o = out.data();
  if (format_.bits == 16) {
    for (std::uint32_t i = 0; i < samples; ++i) {
      const std::int32_t s = std::clamp(acc[i] * 2, -32768, 32767);
      o[2 * i] = std::uint8_t(s);
      o[2 * i + 1] = std::uint8_t(std::uint32_t(s) >> 8);
    }
  } else if (mix16_) {
    // The clipping table's work: the 16-bit sum's high byte, saturated.
    for (std::uint32_t i = 0; i < samples; ++i)
      o[i] = std::uint8_t((std::clamp(acc[i] * 2, -32768, 32767) >> 8) + 128);
  } else {
    for (std::uint32_t i = 0; i < samples; ++i) o[i] = std::uint8_t(std::clamp(acc[i], -128, 127) + 128);
  }
}

void Mixer::mix(std::uint32_t frames) {
  if (!open_) return;
  const int channels = format_.channels;
  while (frames > 0) {
    const std::uint32_t n = std::min(frames, buffer_frames_ - mix_frame_);
    acc_.assign(std::size_t(n) * std::size_t(channels), 0);
    for (int i = 0; i < voice_count_; ++i) {
      Voice& v = voices_[std::size_t(i)];
      if (v.playing && v.data && v.volume) {
        mix_voice(v, acc_.data(), n, channels);
      } else if (v.playing && v.data) {
        // A silent voice still moves through its sample.
        const std::uint64_t end = std::uint64_t(v.loop_end ? v.loop_end : v.length) << 32;
        v.position += v.step * n;
        if (v.position >= end) {
          if (v.loop_end) {
            const std::uint64_t loop_len = std::uint64_t(v.loop_end - v.loop_start) << 32;
            v.position = (std::uint64_t(v.loop_start) << 32) + (v.position - end) % loop_len;
          } else {
            v.playing = false;
          }
        }
      }
    }
    write_output(acc_.data(), n);
    mix_frame_ = (mix_frame_ + n) % buffer_frames_;
    frames -= n;
  }
}

}  // namespace kelvo::platform
