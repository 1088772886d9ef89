// The kit's multichannel mixer (MCP): voices that play 8-bit unsigned samples
// in place from conventional memory, volume tables, a master volume, and the
// circular output buffer in the work area that the card plays.
//
// Levels: a voice's sample byte s (80h = silence) at effective volume e
// (voice volume x master volume / 64, 0..64) contributes (s - 128) x e to the
// 16-bit mix. 16-bit output takes twice the sum, clipped; 8-bit output with
// option bit 0 takes its high byte through the same clipping; without bit 0
// an 8-bit card gets 8-bit precision, each voice's term cut to (s-128) x e /
// 256 before the sum, as the kit's 8-bit tables do.
//
// Stereo: panning p from -63 (left) to +63 (right) scales the far side by
// (63 - |p|) / 63; the centre plays at full level on both sides. Mono cards
// ignore panning. There is no interpolation: the kit does none.
//
// Work area: the output buffer lies where the kit puts it (behind the
// 4210h bytes of volume tables and, for 16-bit mixing on an 8-bit card, the
// 2000h bytes of mixing space), so the card plays it from emulated memory.
// The tables and the 32-bit sums themselves live in this object, where the
// host's cache serves them best; their space in the work area stays
// reserved and is cleared with the buffer.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "kit/machine_names.h"
#include "kit/dsmi_records.h"
#include "kit/output_driver.h"

namespace kelvo::kit {

struct Voice {
  bool playing = false;
  const std::uint8_t* data = nullptr;  // the sample's first byte in conventional memory
  std::uint32_t length = 0;            // bytes
  std::uint32_t loop_start = 0, loop_end = 0;  // loop_end exclusive; 0 = no loop
  std::uint64_t position = 0;          // 32.32 fixed point, in sample bytes
  std::uint64_t step = 0;              // 32.32 bytes per output frame
  std::uint32_t rate_hz = 0;           // the sample's playing rate
  std::uint8_t volume = 0;             // 0..64
  std::int8_t panning = 0;             // -63..63
  // The voice's contribution per sample byte at its current levels, both
  // sides in one 64-bit number (left x 2^32 + right), so a frame costs one
  // lookup and one add, at either precision.
  std::array<std::int64_t, 256> terms{};
  int terms_left = -1, terms_right = -1;
};

class Mixer {
 public:
  static constexpr int kMaxVoices = 32;

  explicit Mixer(Machine& machine);

  // --- kit operations ---------------------------------------------------------
  void bind(std::unique_ptr<OutputDriver> driver);
  // 0 = open. Reads MixerOptions from memory, sets the rate with the driver,
  // lays out the work area and fills the output buffer with silence.
  int open(FarPtr options);
  void start_output();
  void clear_output_buffer();
  void close();
  void open_voices(int count);
  void set_master_volume(std::uint16_t volume);  // above 64 ignored

  // --- voices (the player's side) -----------------------------------------------
  int voice_count() const { return voice_count_; }
  Voice& voice(int i) { return voices_[std::size_t(i)]; }
  const Voice& voice(int i) const { return voices_[std::size_t(i)]; }
  // A sample from memory: [linear, linear + length) must lie in RAM; anything
  // else leaves the voice silent. The loop is kept only when it lies inside.
  void set_sample(int voice, std::uint32_t linear, std::uint32_t length, std::uint32_t loop_start,
                  std::uint32_t loop_end);
  void set_position(int voice, std::uint32_t byte);
  void set_rate(int voice, std::uint32_t rate_hz);
  void stop_voice(int voice);

  // --- output -------------------------------------------------------------------
  bool is_open() const { return open_; }
  std::uint32_t rate_hz() const { return rate_hz_; }
  std::uint16_t master_volume() const { return master_volume_; }
  bool sixteen_bit_mixing() const { return mix16_; }
  const CardFormat& output_format() const { return format_; }
  std::uint32_t buffer_frames() const { return buffer_frames_; }
  std::uint32_t buffer_linear() const { return buffer_linear_; }
  // The next frame of the buffer the mixer will write.
  std::uint32_t mixing_position() const { return mix_frame_; }
  // Frames between the mixing position and the card's play position.
  std::uint32_t free_frames();
  // Mixes `frames` frames of every voice into the output buffer at the
  // mixing position and moves it on.
  void mix(std::uint32_t frames);
  OutputDriver* driver() { return driver_.get(); }

 private:
  void prepare_terms(Voice& v, int channels);
  // Adds the voices' terms to the sums, in groups that share a pass.
  void mix_voices(Voice* const* vs, int count, std::int64_t* acc, std::uint32_t frames);
  void write_output(const std::int64_t* acc, std::uint32_t frames);

  Machine& m_;
  std::unique_ptr<OutputDriver> driver_;
  std::array<Voice, kMaxVoices> voices_{};
  int voice_count_ = 0;
  bool open_ = false, mix16_ = true, started_ = false;
  std::uint16_t master_volume_ = 64;
  std::uint32_t rate_hz_ = 0;
  CardFormat format_;
  std::uint32_t work_linear_ = 0, buffer_linear_ = 0, buffer_bytes_ = 0, buffer_frames_ = 0;
  std::uint32_t mix_frame_ = 0;
  std::vector<std::int64_t> acc_;  // one per frame; stereo packed as the voices' terms
  // 8-bit precision's volume tables: the term of sample byte b at effective volume e.
  std::array<std::array<std::int16_t, 256>, 65> table_{};
};

}  // namespace kelvo::kit
