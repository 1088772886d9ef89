/*
 * Records the emulated screen and the sound card's output into a video or animation file through
 * FFmpeg, reached through a table of C functions. A caller opens an Encoder on a path whose
 * extension picks the codecs, hands in 640x480 frames of 32-bit pixels with microsecond timestamps
 * and raw card sound blocks in any order, then finishes and closes it. Frames go to the video
 * encoder directly, or through a YUV converter, or, for GIF, through a GifTimeline that picks
 * frames and calls back into send_indexed. Card sound is resampled to 48 kHz stereo, queued in a
 * fifo and cut into encoder frames, with silence filling wherever it lags the picture. The open,
 * frame, audio and finish entry points catch every exception and turn it into an error text and a
 * 0 or null result.
 */
#include "frontend/video_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "frontend/gif_frames.h"

namespace {

using kelvo::frontend::GifTimeline;
using kelvo::frontend::IndexedFrame;

constexpr int kRecordWidth = 640;  // recorder.h's sizes and rate
constexpr int kRecordHeight = 480;
constexpr int kRecordRateHz = 48000;
// The unit of the timestamps the caller hands in, and the video time base for .mkv, .mp4 and
// .webm.
constexpr AVRational kMicroseconds{1, 1000000};
// The sound may lag the picture by this much before silence fills the gap:
// the card hands over its bytes in blocks, a little after the retrace.
constexpr std::int64_t kMaxAudioLagSamples = kRecordRateHz / 10;

// The buffer starts zeroed, so the returned text is always terminated.
std::string av_error(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

using RecordError = std::runtime_error;

// Every FFmpeg failure becomes a RecordError that starts with "--record: "; guarded copies its
// text out to the caller.
[[noreturn]] void fail(const std::string& what, int code) {
  throw RecordError("--record: " + what + ": " + av_error(code));
}

// The card's format, as the resampler was set up for it.
struct InFormat {
  // Compared as a whole by add_card_bytes to decide whether the resampler must be rebuilt.
  std::uint32_t rate_hz = 0;
  std::uint8_t channels = 0;
  std::uint8_t bits = 0;
  // Bytes per sample frame: 2 channels of 16 bits give 4, 1 channel of 8 bits gives 1; zero
  // channels or bits give 0, which add_card_bytes treats as no sound.
  std::uint32_t frame_bytes() const { return std::uint32_t(channels) * bits / 8; }
  friend bool operator==(const InFormat&, const InFormat&) = default;
};

// The text after the last dot, lowercased: "clip.MKV" gives "mkv"; a path with no dot gives "",
// which codecs_for refuses.
std::string extension(const std::string& path) {
  const auto dot = path.rfind('.');
  if (dot == std::string::npos) return "";
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

struct Codecs {
  const char* video;
  AVPixelFormat pixels;
  const char* audio;  // nullptr: a silent animation
  // The unit of the pts the video encoder receives; frame rescales the caller's microseconds into
  // it.
  AVRational time_base;
};

constexpr AVRational kCentiseconds{1, 100};   // GIF's delays
constexpr AVRational kMilliseconds{1, 1000};  // WebP's

// Leaves `out` untouched and returns false for an extension it does not know.
bool codecs_for(const std::string& ext, Codecs& out) {
  if (ext == "mkv") out = {"libx264rgb", AV_PIX_FMT_BGR0, "flac", kMicroseconds};
  else if (ext == "mp4") out = {"libx264", AV_PIX_FMT_YUV420P, "aac", kMicroseconds};
  else if (ext == "webm") out = {"libvpx-vp9", AV_PIX_FMT_YUV420P, "libopus", kMicroseconds};
  // Each frame with its own colours (gif_frames.h); lossless, as WebP can be.
  else if (ext == "gif") out = {"gif", AV_PIX_FMT_PAL8, nullptr, kCentiseconds};
  else if (ext == "webp") out = {"libwebp_anim", AV_PIX_FMT_BGRA, nullptr, kMilliseconds};
  else return false;
  return true;
}

// What to say when this FFmpeg lacks an encoder.
std::string missing_encoder(const char* name) {
  std::string text = std::string("--record: this FFmpeg has no ") + name + " encoder";
  // Only the WebP encoder gets the hint, since GIF is the animation format that needs no external
  // library.
  if (std::strcmp(name, "libwebp_anim") == 0)
    text += " (animated WebP needs FFmpeg built with libwebp); .gif records without it";
  return text;
}

// Owns every FFmpeg object of one recording. The callback GifTimeline holds refers to this object,
// so it must stay where it was built; api_open puts it on the heap.
struct Encoder {
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* video_stream = nullptr;
  AVStream* audio_stream = nullptr;
  AVFrame* picture = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* to_yuv = nullptr;
  SwrContext* resampler = nullptr;
  // The card format the current resampler converts from.
  InFormat resampler_format;
  AVAudioFifo* fifo = nullptr;
  std::int64_t audio_samples = 0;   // samples put into the fifo so far (pts of the next)
  std::int64_t encoded_samples = 0;  // samples sent to the encoder so far
  std::uint64_t frames = 0;
  std::int64_t last_pts = -1;        // microseconds, of the last frame handed in
  std::int64_t previous_pts = -1;    // and of the one before it
  std::int64_t last_sent_pts = -1;   // in the encoder's time base
  std::unique_ptr<GifTimeline> gif;  // .gif: which frames, from when
  // Reused between GIF frames: the indices and palette of the frame being sent.
  IndexedFrame indexed;
  bool finished = false;

  explicit Encoder(const std::string& path);
  void frame(const std::uint32_t* pixels, std::int64_t pts);
  void finish();
  void open_audio(const AVCodec* acodec);
  void send_picture(const std::uint32_t* pixels, std::int64_t pts);
  void send_indexed(const std::uint32_t* pixels, std::int64_t pts_cs);
  // The end of the last frame: one frame's time after it, as long as the
  // frame before it lasted (the mode's refresh).
  std::int64_t end_us() const {
    // With last_pts 33367 and previous_pts 16683 a frame lasts 16684 us and the end is 50051; with
    // a single frame the 59.94 Hz period is cut to 16683 us.
    const std::int64_t frame_us = previous_pts >= 0 ? last_pts - previous_pts : std::int64_t(1000000 / 59.94);
    return last_pts + frame_us;
  }

  // Frees whatever was allocated, in any state; the trailer is written only by finish, not here.
  ~Encoder() {
    if (fifo) av_audio_fifo_free(fifo);
    if (resampler) swr_free(&resampler);
    if (to_yuv) sws_freeContext(to_yuv);
    if (packet) av_packet_free(&packet);
    if (picture) av_frame_free(&picture);
    if (video) avcodec_free_context(&video);
    if (audio) avcodec_free_context(&audio);
    if (format) {
      if (format->pb) avio_closep(&format->pb);
      avformat_free_context(format);
    }
  }

  // Writes out every packet the encoder has ready; EAGAIN means it wants more input, EOF that a
  // flush is complete. Timestamps are rescaled because the muxer may pick a stream time base other
  // than the codec's.
  void drain(AVCodecContext* ctx, AVStream* stream) {
    for (;;) {
      const int r = avcodec_receive_packet(ctx, packet);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
      if (r < 0) fail("encoding", r);
      av_packet_rescale_ts(packet, ctx->time_base, stream->time_base);
      packet->stream_index = stream->index;
      const int w = av_interleaved_write_frame(format, packet);
      if (w < 0) fail("writing", w);
    }
  }

  // A null frame starts the encoder's flush, which finish uses.
  void send(AVCodecContext* ctx, AVStream* stream, const AVFrame* frame) {
    const int r = avcodec_send_frame(ctx, frame);
    if (r < 0) fail("encoding", r);
    drain(ctx, stream);
  }

  // Encodes whole encoder frames from the fifo; with `all`, the rest too.
  void encode_audio(bool all) {
    // Codecs that report no fixed frame size are fed 1024 samples at a time.
    const int frame_size = audio->frame_size > 0 ? audio->frame_size : 1024;
    // Without `all`, a remainder shorter than a frame stays in the fifo for the next call; with
    // it, the last short frame is sent too.
    while (av_audio_fifo_size(fifo) >= frame_size || (all && av_audio_fifo_size(fifo) > 0)) {
      const int n = std::min(frame_size, av_audio_fifo_size(fifo));
      AVFrame* f = av_frame_alloc();
      f->nb_samples = n;
      f->format = audio->sample_fmt;
      f->sample_rate = audio->sample_rate;
      av_channel_layout_copy(&f->ch_layout, &audio->ch_layout);
      if (av_frame_get_buffer(f, 0) < 0) {
        av_frame_free(&f);
        throw RecordError("--record: out of memory");
      }
      av_audio_fifo_read(fifo, reinterpret_cast<void**>(f->data), n);
      // The pts counts samples, matching the audio time base of 1/48000.
      f->pts = encoded_samples;
      encoded_samples += n;
      try {
        send(audio, audio_stream, f);
      } catch (...) {
        // Freed on the error path as well, before the RecordError goes on.
        av_frame_free(&f);
        throw;
      }
      av_frame_free(&f);
    }
  }

  void silence(std::int64_t samples) {
    if (samples <= 0) return;
    // Room for up to eight plane pointers so planar sample formats fit; two channels are asked
    // for.
    std::vector<std::uint8_t*> planes(8, nullptr);
    if (av_samples_alloc(planes.data(), nullptr, 2, int(samples), audio->sample_fmt, 0) < 0)
      throw RecordError("--record: out of memory");
    av_samples_set_silence(planes.data(), 0, int(samples), 2, audio->sample_fmt);
    av_audio_fifo_write(fifo, reinterpret_cast<void**>(planes.data()), int(samples));
    // av_samples_alloc made one buffer for all planes, so freeing the first pointer frees them
    // all.
    av_freep(&planes[0]);
    audio_samples += samples;
  }

  void add_card_bytes(const InFormat& f, const std::uint8_t* data, std::size_t size) {
    // Nothing to do for a silent animation (.gif, .webp) or for a block with no rate, channels or
    // bits.
    if (!audio || f.rate_hz == 0 || f.frame_bytes() == 0) return;
    if (!resampler || !(f == resampler_format)) {
      if (resampler) swr_free(&resampler);
      AVChannelLayout in_layout;
      av_channel_layout_default(&in_layout, f.channels);
      // Converts the card's rate, channel count and 16-bit signed or 8-bit unsigned samples to the
      // encoder's 48 kHz stereo format.
      const int r = swr_alloc_set_opts2(&resampler, &audio->ch_layout, audio->sample_fmt, kRecordRateHz,
                                        &in_layout, f.bits == 16 ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_U8,
                                        int(f.rate_hz), 0, nullptr);
      if (r < 0 || swr_init(resampler) < 0) fail("resampling the card's sound", r < 0 ? r : AVERROR(EINVAL));
      resampler_format = f;
    }
    // A trailing partial sample frame is dropped: 4097 bytes of 4-byte frames give 1024 samples.
    const int in_samples = int(size / f.frame_bytes());
    // An upper bound that includes samples the resampler still holds from earlier calls.
    const int out_max = swr_get_out_samples(resampler, in_samples);
    if (out_max <= 0) return;
    std::vector<std::uint8_t*> planes(8, nullptr);
    if (av_samples_alloc(planes.data(), nullptr, 2, out_max, audio->sample_fmt, 0) < 0)
      throw RecordError("--record: out of memory");
    const std::uint8_t* in = data;
    const int got = swr_convert(resampler, planes.data(), out_max, &in, in_samples);
    if (got > 0) {
      av_audio_fifo_write(fifo, reinterpret_cast<void**>(planes.data()), got);
      audio_samples += got;
    }
    av_freep(&planes[0]);
    encode_audio(false);
  }
};

// Everything that can be refused (extension, muxer, encoders, options, conversion) is set up
// before avio_open, so those failures create no file.
Encoder::Encoder(const std::string& path) {
  Encoder& m = *this;
  // The encoders' statistics are no news for the reader; errors still show.
  av_log_set_level(AV_LOG_ERROR);
  Codecs codecs;
  if (!codecs_for(extension(path), codecs))
    throw RecordError("--record: '" + path + "' is no .mkv, .mp4, .webm, .gif or .webp file");
  int r = avformat_alloc_output_context2(&m.format, nullptr, nullptr, path.c_str());
  if (r < 0) fail("cannot record to '" + path + "'", r);
  // Asks the muxer to leave out volatile data, so equal runs give equal files.
  m.format->flags |= AVFMT_FLAG_BITEXACT;

  // Asked at run time: Debian's FFmpeg may be built without one of them.
  const AVCodec* vcodec = avcodec_find_encoder_by_name(codecs.video);
  const AVCodec* acodec = codecs.audio ? avcodec_find_encoder_by_name(codecs.audio) : nullptr;
  if (!vcodec) throw RecordError(missing_encoder(codecs.video));
  if (codecs.audio && !acodec) throw RecordError(missing_encoder(codecs.audio));

  m.video = avcodec_alloc_context3(vcodec);
  m.video->width = kRecordWidth;
  m.video->height = kRecordHeight;
  m.video->pix_fmt = codecs.pixels;
  m.video->time_base = codecs.time_base;
  // 59.94 Hz, the same refresh end_us assumes for a lone frame.
  m.video->framerate = AVRational{60000, 1001};
  m.video->sample_aspect_ratio = AVRational{1, 1};
  m.video->thread_count = 1;
  m.video->flags |= AV_CODEC_FLAG_BITEXACT;
  if (m.format->oformat->flags & AVFMT_GLOBALHEADER) m.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* vopts = nullptr;
  // Fast presets: a recording runs beside the reader in real time, and text
  // screens compress well at any effort.
  if (std::strcmp(codecs.video, "libx264rgb") == 0) {
    av_dict_set(&vopts, "qp", "0", 0);  // lossless
    av_dict_set(&vopts, "preset", "ultrafast", 0);
  }
  if (std::strcmp(codecs.video, "libx264") == 0) {
    av_dict_set(&vopts, "crf", "20", 0);
    av_dict_set(&vopts, "preset", "veryfast", 0);
  }
  if (std::strcmp(codecs.video, "libwebp_anim") == 0) {
    av_dict_set(&vopts, "lossless", "1", 0);
    // The least effort: a recording runs beside the reader, and text
    // screens compress well anyway.
    m.video->compression_level = 0;
  }
  if (std::strcmp(codecs.video, "libvpx-vp9") == 0) {
    av_dict_set(&vopts, "crf", "32", 0);
    av_dict_set(&vopts, "b", "0", 0);
    av_dict_set(&vopts, "deadline", "realtime", 0);
    av_dict_set(&vopts, "cpu-used", "8", 0);
  }
  r = avcodec_open2(m.video, vcodec, &vopts);
  // Frees whatever options the codec did not take.
  av_dict_free(&vopts);
  if (r < 0) fail(std::string("cannot start ") + codecs.video, r);
  m.video_stream = avformat_new_stream(m.format, nullptr);
  // A request only: the muxer may change it in avformat_write_header, which drain's rescaling
  // allows for.
  m.video_stream->time_base = codecs.time_base;
  avcodec_parameters_from_context(m.video_stream->codecpar, m.video);
  // PAL8 is chosen only for .gif; the callback captures `m` by reference.
  if (m.video->pix_fmt == AV_PIX_FMT_PAL8)
    m.gif = std::make_unique<GifTimeline>([&m](std::int64_t start_cs, std::span<const std::uint32_t> pixels) {
      m.send_indexed(pixels.data(), start_cs);
    });
  // Opened before the picture so the fifo check below can see whether it was allocated.
  if (acodec) open_audio(acodec);

  m.picture = av_frame_alloc();
  m.picture->format = m.video->pix_fmt;
  m.picture->width = kRecordWidth;
  m.picture->height = kRecordHeight;
  m.packet = av_packet_alloc();
  // The fifo is required only when there is an audio encoder.
  if ((acodec && !m.fifo) || !m.picture || !m.packet || av_frame_get_buffer(m.picture, 0) < 0)
    throw RecordError("--record: out of memory");
  // Only the YUV420P codecs (.mp4, .webm) need conversion; BGR0 and BGRA take the pixels as they
  // are, and PAL8 goes through send_indexed.
  if (m.video->pix_fmt != AV_PIX_FMT_BGR0 && m.video->pix_fmt != AV_PIX_FMT_BGRA &&
      m.video->pix_fmt != AV_PIX_FMT_PAL8) {
    // Same size in and out, so SWS_POINT does no scaling, only the colour conversion.
    m.to_yuv = sws_getContext(kRecordWidth, kRecordHeight, AV_PIX_FMT_BGR0, kRecordWidth, kRecordHeight,
                              m.video->pix_fmt, SWS_POINT | SWS_BITEXACT, nullptr, nullptr, nullptr);
    if (!m.to_yuv) throw RecordError("--record: cannot convert the picture");
  }

  r = avio_open(&m.format->pb, path.c_str(), AVIO_FLAG_WRITE);
  if (r < 0) fail("cannot create '" + path + "'", r);
  // An animation for a page loops for ever (WebP's muxer would play it once).
  AVDictionary* mux_opts = nullptr;
  // Set only when there is no audio codec, that is for the two animation formats.
  if (!acodec) av_dict_set(&mux_opts, "loop", "0", 0);
  r = avformat_write_header(m.format, &mux_opts);
  av_dict_free(&mux_opts);
  if (r < 0) fail("cannot write '" + path + "'", r);
}

void Encoder::open_audio(const AVCodec* acodec) {
  Encoder& m = *this;
  m.audio = avcodec_alloc_context3(acodec);
  m.audio->sample_rate = kRecordRateHz;
  av_channel_layout_default(&m.audio->ch_layout, 2);
  // The encoder's first listed sample format, or 16-bit signed when it lists none.
  m.audio->sample_fmt = acodec->sample_fmts ? acodec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
  m.audio->time_base = AVRational{1, kRecordRateHz};
  m.audio->bit_rate = 160000;
  m.audio->thread_count = 1;
  m.audio->flags |= AV_CODEC_FLAG_BITEXACT;
  if (m.format->oformat->flags & AVFMT_GLOBALHEADER) m.audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  const int r = avcodec_open2(m.audio, acodec, nullptr);
  if (r < 0) fail(std::string("cannot start ") + acodec->name, r);
  m.audio_stream = avformat_new_stream(m.format, nullptr);
  m.audio_stream->time_base = m.audio->time_base;
  avcodec_parameters_from_context(m.audio_stream->codecpar, m.audio);
  // Starts with room for one second; writes beyond that grow it.
  m.fifo = av_audio_fifo_alloc(m.audio->sample_fmt, 2, kRecordRateHz);
}

// The source rows are packed at 640*4 bytes; they are copied row by row because the frame's
// linesize may carry padding.
void Encoder::send_picture(const std::uint32_t* pixels, std::int64_t pts) {
  Encoder& m = *this;
  // The encoder may still hold a reference to the frame's previous buffer; this gives the frame
  // one of its own before it is overwritten.
  if (av_frame_make_writable(m.picture) < 0) throw RecordError("--record: out of memory");
  const std::uint8_t* src = reinterpret_cast<const std::uint8_t*>(pixels);
  const int src_stride = kRecordWidth * 4;
  if (m.to_yuv) {
    sws_scale(m.to_yuv, &src, &src_stride, 0, kRecordHeight, m.picture->data, m.picture->linesize);
  } else {
    for (int y = 0; y < kRecordHeight; ++y)
      std::memcpy(m.picture->data[0] + std::ptrdiff_t(y) * m.picture->linesize[0], src + y * src_stride,
                  std::size_t(src_stride));
    // WebP keeps alpha: the picture is opaque whatever the caller's top byte.
    if (m.video->pix_fmt == AV_PIX_FMT_BGRA)
      for (int y = 0; y < kRecordHeight; ++y) {
        auto* row =
            reinterpret_cast<std::uint32_t*>(m.picture->data[0] + std::ptrdiff_t(y) * m.picture->linesize[0]);
        for (int x = 0; x < kRecordWidth; ++x) row[x] |= 0xFF000000u;
      }
  }
  m.picture->pts = pts;
  m.send(m.video, m.video_stream, m.picture);
}

void Encoder::send_indexed(const std::uint32_t* pixels, std::int64_t pts_cs) {
  Encoder& m = *this;
  if (av_frame_make_writable(m.picture) < 0) throw RecordError("--record: out of memory");
  // The pts here is in centiseconds, as GifTimeline reports frame starts.
  kelvo::frontend::index_colours(std::span(pixels, std::size_t(kRecordWidth) * kRecordHeight), m.indexed);
  for (int y = 0; y < kRecordHeight; ++y)
    std::memcpy(m.picture->data[0] + std::ptrdiff_t(y) * m.picture->linesize[0],
                m.indexed.indices.data() + std::ptrdiff_t(y) * kRecordWidth, kRecordWidth);
  // PAL8's palette: 256 native-endian 0xAARRGGBB words.
  std::memcpy(m.picture->data[1], m.indexed.palette.data(), sizeof m.indexed.palette);
  m.picture->pts = pts_cs;
  m.send(m.video, m.video_stream, m.picture);
}

void Encoder::frame(const std::uint32_t* pixels, std::int64_t pts) {
  Encoder& m = *this;
  // Timestamps are forced to rise: two frames both at 1000 us become 1000 and 1001.
  if (pts <= m.last_pts) pts = m.last_pts + 1;
  m.previous_pts = m.last_pts;
  m.last_pts = pts;
  ++m.frames;
  if (m.gif) {
    // GifTimeline decides when frames reach send_indexed, and GIF carries no sound, so nothing
    // more is done here.
    m.gif->frame(pts, std::span(pixels, std::size_t(kRecordWidth) * kRecordHeight));
    return;
  }
  std::int64_t coded_pts = av_rescale_q(pts, kMicroseconds, m.video->time_base);
  // A coarser time base can merge timestamps: in WebP's milliseconds 1000 us and 1400 us both
  // round to 1, so the second is sent as 2.
  if (coded_pts <= m.last_sent_pts) coded_pts = m.last_sent_pts + 1;
  m.last_sent_pts = coded_pts;
  m.send_picture(pixels, coded_pts);
  if (!m.audio) return;

  // Sound where the card played none, up to this moment.
  const std::int64_t due = av_rescale(pts, kRecordRateHz, 1000000);
  if (due - m.audio_samples > kMaxAudioLagSamples) m.silence(due - m.audio_samples);
  m.encode_audio(false);
}

// Runs once; later calls return at once, and api_audio drops sound after it. The GIF delay goes
// first, then sound padding and flush, the video flush, the trailer and the file's close.
void Encoder::finish() {
  Encoder& m = *this;
  if (m.finished) return;
  m.finished = true;
  if (m.gif && m.frames > 0) {
    // The last frame's delay, which the muxer cannot know, comes with the trailer.
    const std::int64_t last_delay_cs = m.gif->finish(m.end_us());
    // final_delay is the GIF muxer's private option, set before av_write_trailer so the trailer
    // uses it.
    const int set = av_opt_set_int(m.format->priv_data, "final_delay", last_delay_cs, 0);
    if (set < 0) fail("setting the GIF's last delay", set);
  }
  if (m.audio) {
    // The sound runs to the end of the last frame.
    if (m.frames > 0) {
      const std::int64_t due = av_rescale(m.end_us(), kRecordRateHz, 1000000);
      // Pads the sound up to the last frame's end, so the audio track lasts as long as the
      // picture.
      if (due > m.audio_samples) m.silence(due - m.audio_samples);
    }
    m.encode_audio(true);
    m.send(m.audio, m.audio_stream, nullptr);
  }
  m.send(m.video, m.video_stream, nullptr);
  const int r = av_write_trailer(m.format);
  if (r < 0) fail("cannot finish the file", r);
  // Leaves format->pb null, so the destructor does not close it again.
  avio_closep(&m.format->pb);
}

// Runs `work`, turning what it throws into the error line.
template <class Work>
int guarded(char* error, std::size_t error_size, Work work) {
  try {
    work();
    return 1;
  } catch (const std::exception& e) {
    if (error && error_size) std::snprintf(error, error_size, "%s", e.what());
    return 0;
  }
}

void* api_open(const char* path, char* error, std::size_t error_size) {
  Encoder* encoder = nullptr;
  // On failure the pointer stays null, which the caller receives.
  guarded(error, error_size, [&] { encoder = new Encoder(path); });
  return encoder;
}

int api_frame(void* e, const std::uint32_t* pixels, std::int64_t pts_us, char* error, std::size_t error_size) {
  return guarded(error, error_size, [&] { static_cast<Encoder*>(e)->frame(pixels, pts_us); });
}

int api_audio(void* e, std::uint32_t rate_hz, std::uint8_t channels, std::uint8_t bits, const std::uint8_t* bytes,
              std::size_t size, char* error, std::size_t error_size) {
  return guarded(error, error_size, [&] {
    auto* encoder = static_cast<Encoder*>(e);
    // Sound arriving after finish is ignored rather than written past the trailer.
    if (!encoder->finished) encoder->add_card_bytes(InFormat{rate_hz, channels, bits}, bytes, size);
  });
}

int api_finish(void* e, char* error, std::size_t error_size) {
  return guarded(error, error_size, [&] { static_cast<Encoder*>(e)->finish(); });
}

// Does not call finish: a recording closed without api_finish never gets its trailer.
void api_close(void* e) { delete static_cast<Encoder*>(e); }

// The version goes first so a caller can check the table layout before using its functions.
constexpr KelvoVideoEncoderApi kApi{kKelvoVideoEncoderVersion, api_open, api_frame, api_audio, api_finish,
                                    api_close};

}  // namespace

// Given default visibility so a host can look the table up by name in the shared library.
extern "C" __attribute__((visibility("default"))) const KelvoVideoEncoderApi* kelvo_video_encoder_api() {
  return &kApi;
}
