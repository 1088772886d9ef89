#include "platform/sound/mixer.h"

#include <algorithm>
#include <bit>
#include <cstring>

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
      // The 8-bit precision's table: each voice's term cut before the sum.
      table_[std::size_t(e)][std::size_t(b)] = std::int16_t((b - 128) * e / 256);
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

namespace {

std::uint64_t end_of(const Voice& v) { return std::uint64_t(v.loop_end ? v.loop_end : v.length) << 32; }

// Brings a voice that has reached its end back into its loop, or stops it.
// Returns whether it still plays.
bool wrap(Voice& v) {
  const std::uint64_t end = end_of(v);
  if (v.position < end) return true;
  if (!v.loop_end) {
    v.playing = false;
    return false;
  }
  const std::uint64_t loop_len = std::uint64_t(v.loop_end - v.loop_start) << 32;
  v.position = (std::uint64_t(v.loop_start) << 32) + (v.position - end) % loop_len;
  return true;
}

// Frames the voice plays before it reaches its end (at most `limit`), so
// that the inner loops need no test.
std::uint32_t frames_to_end(const Voice& v, std::uint32_t limit) {
  if (v.step == 0) return limit;
  return std::uint32_t(std::min<std::uint64_t>(limit, (end_of(v) - v.position + v.step - 1) / v.step));
}

}  // namespace

void Mixer::prepare_terms(Voice& v, int channels) {
  const int e = v.volume * master_volume_ / 64;
  int el = e, er = channels == 2 ? e : 0;
  if (channels == 2) {
    if (v.panning > 0) el = e * (63 - v.panning) / 63;
    if (v.panning < 0) er = e * (63 + v.panning) / 63;
  }
  if (el == v.terms_left && er == v.terms_right) return;
  v.terms_left = el;
  v.terms_right = er;
  if (mix16_) {
    // (s - 128) x e, doubled for the output: a multiply per frame beats a
    // table rebuilt on every volume change.
    v.gain = channels == 2 ? std::int64_t(2 * el) * (std::int64_t(1) << 32) + 2 * er : 2 * el;
    return;
  }
  const auto& tl = table_[std::size_t(el)];
  const auto& tr = table_[std::size_t(er)];
  for (std::size_t b = 0; b < 256; ++b)
    v.terms[b] = channels == 2 ? std::int64_t(tl[b]) * (std::int64_t(1) << 32) + tr[b] : tl[b];
}

namespace {

// A voice's term for one sample byte: by multiplication at 16-bit
// precision, from the 8-bit table otherwise.
// bias(): the part of the term that does not depend on the byte, taken out
// of the inner loop.
struct GainTerm {
  std::int64_t gain;
  std::int64_t operator()(std::uint8_t b) const { return std::int64_t(b) * gain; }
  std::int64_t bias() const { return -128 * gain; }
};
struct TableTerm {
  const std::int64_t* terms;
  std::int64_t operator()(std::uint8_t b) const { return terms[b]; }
  std::int64_t bias() const { return 0; }
};

template <class Term>
void mix_one(Voice& v, Term term, std::int64_t* acc, std::uint32_t frames) {
  const std::uint8_t* data = v.data;
  const std::uint64_t step = v.step;
  std::uint32_t done = 0;
  while (done < frames && wrap(v)) {
    const std::uint32_t run = frames_to_end(v, frames - done);
    std::uint64_t pos = v.position;
    std::int64_t* a = acc + done;
    const std::int64_t bias = term.bias();
    for (std::uint32_t i = 0; i < run; ++i) {
      a[i] += term(data[pos >> 32]) + bias;
      pos += step;
    }
    v.position = pos;
    done += run;
  }
}

// Two voices in one pass over the sums: half the loads and stores of the
// sums, which bound the single-voice loop.
template <class Term>
void mix_two(Voice& v, Term tv, Voice& w, Term tw, std::int64_t* acc, std::uint32_t frames) {
  const std::uint8_t* dv = v.data;
  const std::uint8_t* dw = w.data;
  const std::uint64_t sv = v.step, sw = w.step;
  std::uint32_t done = 0;
  while (done < frames) {
    if (!wrap(v)) return mix_one(w, tw, acc + done, frames - done);
    if (!wrap(w)) return mix_one(v, tv, acc + done, frames - done);
    const std::uint32_t run = frames_to_end(w, frames_to_end(v, frames - done));
    std::uint64_t pv = v.position, pw = w.position;
    std::int64_t* a = acc + done;
    const std::int64_t bias = tv.bias() + tw.bias();
    for (std::uint32_t i = 0; i < run; ++i) {
      a[i] += tv(dv[pv >> 32]) + tw(dw[pw >> 32]) + bias;
      pv += sv;
      pw += sw;
    }
    v.position = pv;
    w.position = pw;
    done += run;
  }
}

}  // namespace

void Mixer::mix_voice(Voice& v, std::int64_t* acc, std::uint32_t frames) {
  if (mix16_) return mix_one(v, GainTerm{v.gain}, acc, frames);
  mix_one(v, TableTerm{v.terms.data()}, acc, frames);
}

void Mixer::mix_pair(Voice& v, Voice& w, std::int64_t* acc, std::uint32_t frames) {
  if (mix16_) return mix_two(v, GainTerm{v.gain}, w, GainTerm{w.gain}, acc, frames);
  mix_two(v, TableTerm{v.terms.data()}, w, TableTerm{w.terms.data()}, acc, frames);
}

namespace {

// A frame's left and right sums out of the packed 64-bit total.
inline std::int32_t right_of(std::int64_t packed) { return std::int32_t(std::uint32_t(std::uint64_t(packed))); }
inline std::int32_t left_of(std::int64_t packed) { return std::int32_t((packed - right_of(packed)) >> 32); }

inline void put16(std::uint8_t* o, std::int32_t sum) {
  const std::int16_t s = std::int16_t(std::clamp(sum, -32768, 32767));
  static_assert(std::endian::native == std::endian::little, "the card takes little-endian samples");
  std::memcpy(o, &s, 2);
}
// 16-bit precision to 8-bit output: the clipping table's work, the sum's
// high byte saturated.
inline std::uint8_t clip8_from16(std::int32_t sum) { return std::uint8_t((std::clamp(sum, -32768, 32767) >> 8) + 128); }
inline std::uint8_t clip8(std::int32_t sum) { return std::uint8_t(std::clamp(sum, -128, 127) + 128); }

}  // namespace

void Mixer::write_output(const std::int64_t* acc, std::uint32_t frames) {
  const auto out = m_.memory().ram(buffer_linear_ + mix_frame_ * format_.frame_bytes(), frames * format_.frame_bytes());
  std::uint8_t* o = out.data();
  const bool stereo = format_.channels == 2;
  if (format_.bits == 16) {
    if (stereo) {
      for (std::uint32_t f = 0; f < frames; ++f, o += 4) {
        put16(o, left_of(acc[f]));
        put16(o + 2, right_of(acc[f]));
      }
    } else {
      for (std::uint32_t f = 0; f < frames; ++f, o += 2) put16(o, std::int32_t(acc[f]));
    }
  } else if (stereo) {
    for (std::uint32_t f = 0; f < frames; ++f, o += 2) {
      o[0] = mix16_ ? clip8_from16(left_of(acc[f])) : clip8(left_of(acc[f]));
      o[1] = mix16_ ? clip8_from16(right_of(acc[f])) : clip8(right_of(acc[f]));
    }
  } else {
    for (std::uint32_t f = 0; f < frames; ++f)
      o[f] = mix16_ ? clip8_from16(std::int32_t(acc[f])) : clip8(std::int32_t(acc[f]));
  }
}

void Mixer::mix(std::uint32_t frames) {
  if (!open_) return;
  const int channels = format_.channels;
  while (frames > 0) {
    const std::uint32_t n = std::min(frames, buffer_frames_ - mix_frame_);
    acc_.assign(n, 0);
    Voice* pending = nullptr;  // an audible voice waiting for a partner
    for (int i = 0; i < voice_count_; ++i) {
      Voice& v = voices_[std::size_t(i)];
      if (!v.playing || !v.data) continue;
      prepare_terms(v, channels);
      if (v.terms_left == 0 && v.terms_right == 0) {
        // A silent voice still moves through its sample.
        v.position += v.step * n;
        wrap(v);
      } else if (pending) {
        mix_pair(*pending, v, acc_.data(), n);
        pending = nullptr;
      } else {
        pending = &v;
      }
    }
    if (pending) mix_voice(*pending, acc_.data(), n);
    write_output(acc_.data(), n);
    mix_frame_ = (mix_frame_ + n) % buffer_frames_;
    frames -= n;
  }
}

}  // namespace kelvo::platform
