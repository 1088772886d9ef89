#include "kit/mixer.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kelvo::kit {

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
    // (b - 128) x e, doubled for the output: a table lookup per frame is
    // cheaper than the multiply, and levels change seldom enough (at most
    // once a tick) to rebuild the 256 entries each time.
    const std::int64_t gain = channels == 2 ? std::int64_t(2 * el) * (std::int64_t(1) << 32) + 2 * er : 2 * el;
    for (std::size_t b = 0; b < 256; ++b) v.terms[b] = (std::int64_t(b) - 128) * gain;
    return;
  }
  const auto& tl = table_[std::size_t(el)];
  const auto& tr = table_[std::size_t(er)];
  for (std::size_t b = 0; b < 256; ++b)
    v.terms[b] = channels == 2 ? std::int64_t(tl[b]) * (std::int64_t(1) << 32) + tr[b] : tl[b];
}

namespace {

// Voices in one pass over the sums, each frame a table lookup per voice and
// one add to the sum: pairs, as more voices per pass run out of registers.
// A run goes up to the nearest end of any of the voices, so the inner loop
// needs no test; a voice that stops leaves the rest to a smaller group. The
// sums are exact integers, so the grouping changes no sample.
template <int N>
void mix_group(const std::array<Voice*, N>& vs, std::int64_t* acc, std::uint32_t frames) {
  std::uint32_t done = 0;
  while (done < frames) {
    for (int k = 0; k < N; ++k) {
      if (wrap(*vs[std::size_t(k)])) continue;
      if constexpr (N > 1) {
        std::array<Voice*, N - 1> rest{};
        for (int j = 0, r = 0; j < N; ++j)
          if (j != k) rest[std::size_t(r++)] = vs[std::size_t(j)];
        mix_group<N - 1>(rest, acc + done, frames - done);
      }
      return;
    }
    std::uint32_t run = frames - done;
    std::array<const std::uint8_t*, N> data{};
    std::array<const std::int64_t*, N> terms{};
    std::array<std::uint64_t, N> pos{}, step{};
    for (std::size_t k = 0; k < std::size_t(N); ++k) {
      run = frames_to_end(*vs[k], run);
      data[k] = vs[k]->data;
      terms[k] = vs[k]->terms.data();
      pos[k] = vs[k]->position;
      step[k] = vs[k]->step;
    }
    std::int64_t* a = acc + done;
#pragma GCC unroll 2
    for (std::uint32_t i = 0; i < run; ++i) {
      std::int64_t sum = 0;
#pragma GCC unroll 2
      for (std::size_t k = 0; k < std::size_t(N); ++k) {
        sum += terms[k][data[k][pos[k] >> 32]];
        pos[k] += step[k];
      }
      a[i] += sum;
    }
    for (std::size_t k = 0; k < std::size_t(N); ++k) vs[k]->position = pos[k];
    done += run;
  }
}

}  // namespace

void Mixer::mix_voices(Voice* const* vs, int count, std::int64_t* acc, std::uint32_t frames) {
  for (; count >= 2; vs += 2, count -= 2) mix_group<2>({vs[0], vs[1]}, acc, frames);
  if (count == 1) mix_group<1>({vs[0]}, acc, frames);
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

#if defined(__SSE2__)
// The output conversion four values at a time; the scalar code above does
// the rest, and both give the same bytes.

// Four output values in output order: two frames' left and right (the left
// side is the high half less the right side's borrow), or four mono frames.
template <bool Stereo>
inline __m128i sums4(const std::int64_t* acc) {
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(acc));
  if constexpr (Stereo) {
    const __m128i borrow = _mm_slli_epi64(_mm_srai_epi32(a, 31), 32);
    return _mm_shuffle_epi32(_mm_sub_epi32(a, borrow), _MM_SHUFFLE(2, 3, 0, 1));
  } else {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + 2));
    return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
  }
}

// 16-bit output, clipped by the saturating pack; returns the frames done.
template <bool Stereo>
std::uint32_t write16_wide(const std::int64_t* acc, std::uint8_t* o, std::uint32_t frames) {
  constexpr std::uint32_t kQuarter = Stereo ? 2 : 4;  // frames per four values
  std::uint32_t f = 0;
  for (; f + 2 * kQuarter <= frames; f += 2 * kQuarter, o += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o),
                     _mm_packs_epi32(sums4<Stereo>(acc + f), sums4<Stereo>(acc + f + kQuarter)));
  return f;
}

// 8-bit output: the high byte of the clipped 16-bit sum, or the sum
// clipped to a byte by the two saturating packs; returns the frames done.
template <bool Stereo, bool From16>
std::uint32_t write8_wide(const std::int64_t* acc, std::uint8_t* o, std::uint32_t frames) {
  constexpr std::uint32_t kQuarter = Stereo ? 2 : 4;
  const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
  std::uint32_t f = 0;
  for (; f + 4 * kQuarter <= frames; f += 4 * kQuarter, o += 16) {
    __m128i lo = _mm_packs_epi32(sums4<Stereo>(acc + f), sums4<Stereo>(acc + f + kQuarter));
    __m128i hi = _mm_packs_epi32(sums4<Stereo>(acc + f + 2 * kQuarter), sums4<Stereo>(acc + f + 3 * kQuarter));
    if constexpr (From16) {
      lo = _mm_srai_epi16(lo, 8);
      hi = _mm_srai_epi16(hi, 8);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_xor_si128(_mm_packs_epi16(lo, hi), flip));
  }
  return f;
}
#endif

}  // namespace

void Mixer::write_output(const std::int64_t* acc, std::uint32_t frames) {
  const auto out = m_.memory().ram(buffer_linear_ + mix_frame_ * format_.frame_bytes(), frames * format_.frame_bytes());
  const bool stereo = format_.channels == 2;
  std::uint32_t f = 0;
#if defined(__SSE2__)
  if (format_.bits == 16)
    f = stereo ? write16_wide<true>(acc, out.data(), frames) : write16_wide<false>(acc, out.data(), frames);
  else if (stereo)
    f = mix16_ ? write8_wide<true, true>(acc, out.data(), frames) : write8_wide<true, false>(acc, out.data(), frames);
  else
    f = mix16_ ? write8_wide<false, true>(acc, out.data(), frames) : write8_wide<false, false>(acc, out.data(), frames);
#endif
  std::uint8_t* o = out.data() + f * format_.frame_bytes();
  if (format_.bits == 16) {
    if (stereo) {
      for (; f < frames; ++f, o += 4) {
        put16(o, left_of(acc[f]));
        put16(o + 2, right_of(acc[f]));
      }
    } else {
      for (; f < frames; ++f, o += 2) put16(o, std::int32_t(acc[f]));
    }
  } else if (stereo) {
    for (; f < frames; ++f, o += 2) {
      o[0] = mix16_ ? clip8_from16(left_of(acc[f])) : clip8(left_of(acc[f]));
      o[1] = mix16_ ? clip8_from16(right_of(acc[f])) : clip8(right_of(acc[f]));
    }
  } else {
    for (; f < frames; ++f, ++o) *o = mix16_ ? clip8_from16(std::int32_t(acc[f])) : clip8(std::int32_t(acc[f]));
  }
}

void Mixer::mix(std::uint32_t frames) {
  if (!open_) return;
  const int channels = format_.channels;
  while (frames > 0) {
    const std::uint32_t n = std::min(frames, buffer_frames_ - mix_frame_);
    acc_.assign(n, 0);
    std::array<Voice*, kMaxVoices> audible{};
    int count = 0;
    for (int i = 0; i < voice_count_; ++i) {
      Voice& v = voices_[std::size_t(i)];
      if (!v.playing || !v.data) continue;
      prepare_terms(v, channels);
      if (v.terms_left == 0 && v.terms_right == 0) {
        // A silent voice still moves through its sample.
        v.position += v.step * n;
        wrap(v);
      } else {
        audible[std::size_t(count++)] = &v;
      }
    }
    mix_voices(audible.data(), count, acc_.data(), n);
    write_output(acc_.data(), n);
    mix_frame_ = (mix_frame_ + n) % buffer_frames_;
    frames -= n;
  }
}

}  // namespace kelvo::kit
