// --record: a headless recording decoded again by the same libraries has a
// frame per retrace at the mode's rate, the frames shot: saw at the same
// moments, sound as long as the picture, and the same bytes on every run.
// The silent animations (.gif, .webp) keep the pictures exactly, a frame
// per change, and last as long as the run.
#include "frontend/recorder.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#if KELVO_HAVE_WEBPDEMUX
#include <webp/demux.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/headless.h"
#include "tests/support/issue_builders.h"
#include "tests/support/temp_dir.h"

namespace kelvo::frontend {
namespace {

struct Decoded {
  std::vector<platform::Frame> frames;
  std::vector<double> frame_seconds;  // presentation time of each frame
  double end_seconds = 0;             // where the last frame's shown time ends, where the file says
  std::int64_t audio_samples = 0;
  int audio_rate = 0;
  int audio_channels = 0;
  std::string video_codec, audio_codec;
};

// Every frame as 0xAARRGGBB pixels (only their times without pictures),
// and the count of audio samples.
Decoded decode(const std::string& path, bool pictures = true) {
  Decoded out;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
    ADD_FAILURE() << "cannot open " << path;
    return out;
  }
  avformat_find_stream_info(format, nullptr);
  struct Stream {
    AVCodecContext* ctx = nullptr;
    AVRational time_base{};
  };
  std::vector<Stream> streams(format->nb_streams);
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVCodecParameters* par = format->streams[i]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    streams[i].ctx = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(streams[i].ctx, par);
    streams[i].ctx->thread_count = 1;
    avcodec_open2(streams[i].ctx, codec, nullptr);
    streams[i].time_base = format->streams[i]->time_base;
    if (par->codec_type == AVMEDIA_TYPE_VIDEO) out.video_codec = avcodec_get_name(par->codec_id);
    if (par->codec_type == AVMEDIA_TYPE_AUDIO) out.audio_codec = avcodec_get_name(par->codec_id);
  }
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  SwsContext* to_bgr0 = nullptr;
  auto take = [&](unsigned index) {
    Stream& s = streams[index];
    while (avcodec_receive_frame(s.ctx, frame) == 0) {
      if (s.ctx->codec_type == AVMEDIA_TYPE_VIDEO) {
        out.frame_seconds.push_back(double(frame->best_effort_timestamp) * av_q2d(s.time_base));
        if (!pictures) continue;
        platform::Frame f;
        f.width = frame->width;
        f.height = frame->height;
        f.pixels.resize(std::size_t(f.width) * std::size_t(f.height));
        to_bgr0 = sws_getCachedContext(to_bgr0, f.width, f.height, AVPixelFormat(frame->format), f.width,
                                       f.height, AV_PIX_FMT_BGR0, SWS_POINT | SWS_BITEXACT, nullptr, nullptr,
                                       nullptr);
        std::uint8_t* dst[4] = {reinterpret_cast<std::uint8_t*>(f.pixels.data()), nullptr, nullptr, nullptr};
        int dst_stride[4] = {f.width * 4, 0, 0, 0};
        sws_scale(to_bgr0, frame->data, frame->linesize, 0, f.height, dst, dst_stride);
        for (auto& p : f.pixels) p |= 0xFF000000u;
        out.frames.push_back(std::move(f));
      } else {
        out.audio_samples += frame->nb_samples;
        out.audio_rate = frame->sample_rate;
        out.audio_channels = frame->ch_layout.nb_channels;
      }
    }
  };
  while (av_read_frame(format, packet) >= 0) {
    const Stream& s = streams[unsigned(packet->stream_index)];
    if (s.ctx->codec_type == AVMEDIA_TYPE_VIDEO && packet->duration > 0)
      out.end_seconds =
          std::max(out.end_seconds, double(packet->pts + packet->duration) * av_q2d(s.time_base));
    avcodec_send_packet(s.ctx, packet);
    take(unsigned(packet->stream_index));
    av_packet_unref(packet);
  }
  for (unsigned i = 0; i < streams.size(); ++i) {
    avcodec_send_packet(streams[i].ctx, nullptr);
    take(i);
    avcodec_free_context(&streams[i].ctx);
  }
  sws_freeContext(to_bgr0);
  av_frame_free(&frame);
  av_packet_free(&packet);
  avformat_close_input(&format);
  return out;
}

#if KELVO_HAVE_WEBPDEMUX
struct DecodedWebp {
  int width = 0, height = 0;
  std::uint32_t loop_count = 1;
  std::vector<platform::Frame> frames;
  std::vector<int> end_ms;  // where each frame's shown time ends
};

// An animated WebP through libwebp's own decoder (FFmpeg's reads stills only).
DecodedWebp decode_webp(const std::string& bytes) {
  DecodedWebp out;
  WebPData data{reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
  WebPAnimDecoderOptions options;
  WebPAnimDecoderOptionsInit(&options);
  options.color_mode = MODE_BGRA;  // 0xAARRGGBB words on a little-endian host
  options.use_threads = 0;
  WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
  if (!decoder) {
    ADD_FAILURE() << "not an animated WebP";
    return out;
  }
  WebPAnimInfo info;
  WebPAnimDecoderGetInfo(decoder, &info);
  out.width = int(info.canvas_width);
  out.height = int(info.canvas_height);
  out.loop_count = info.loop_count;
  while (WebPAnimDecoderHasMoreFrames(decoder)) {
    std::uint8_t* pixels = nullptr;
    int end_ms = 0;
    if (!WebPAnimDecoderGetNext(decoder, &pixels, &end_ms)) {
      ADD_FAILURE() << "a damaged frame";
      break;
    }
    platform::Frame f;
    f.width = out.width;
    f.height = out.height;
    f.pixels.resize(std::size_t(f.width) * std::size_t(f.height));
    std::memcpy(f.pixels.data(), pixels, f.pixels.size() * 4);
    out.frames.push_back(std::move(f));
    out.end_ms.push_back(end_ms);
  }
  WebPAnimDecoderDelete(decoder);
  return out;
}
#endif

std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class Record : public testing::Test {
 protected:
  Record() {
    auto bytes = fixture::numbered_issue({2}).build();
    dir_.write("issue.exe", std::string(bytes.begin(), bytes.end()));
  }
  int record(const std::string& file, MemoryOutput& out, const char* frames = "300",
             const char* script = "shot:first wait:298 shot:last") {
    const std::string issue = (dir_ / "issue.exe").string();
    const std::string video = (dir_ / file).string();
    std::vector<std::string_view> args{"--headless", "--magazine", issue,  "--max-frames", frames,
                                       "--record",   video,        "--script", script};
    ParseResult p = parse_options(args);
    EXPECT_TRUE(p.ok()) << p.error;
    std::ostringstream err;
    const int status = run_headless(p.options, err, &out);
    err_ = err.str();
    return status;
  }
  toolkit::testing::TempDir dir_;
  std::string err_;
};

TEST_F(Record, LosslessRecordingHoldsEveryRetraceAsShotSawIt) {
  MemoryOutput out;
  // The frame limit ends the run after retrace 300, with the reader on screen.
  ASSERT_EQ(record("run.mkv", out), kStatusRunAborted) << err_;
  const Decoded d = decode((dir_ / "run.mkv").string());
  EXPECT_EQ(d.video_codec, "h264");
  EXPECT_EQ(d.audio_codec, "flac");
  ASSERT_EQ(d.frames.size(), 300u);
  for (const auto& f : d.frames) {
    ASSERT_EQ(f.width, kRecordWidth);
    ASSERT_EQ(f.height, kRecordHeight);
  }
  // Retrace 1 is the DOS prompt (720x400 at 70 Hz), recorded as its 4:3
  // picture; retrace 300 is the reader's own 640x480 frame, as it is.
  const platform::Frame& first = out.shots.at("first");
  ASSERT_EQ(first.width, 720);
  EXPECT_TRUE(d.frames.front().pixels == fit_frame(first, kRecordWidth, kRecordHeight).pixels);
  const platform::Frame& last = out.shots.at("last");
  ASSERT_EQ(last.width, 640);
  ASSERT_EQ(last.height, 480);
  EXPECT_TRUE(d.frames.back().pixels == last.pixels);

  // Frame times follow the mode's refresh: 70.09 Hz at the prompt, 59.94 Hz
  // (or so) in the reader's mode. The container keeps milliseconds.
  EXPECT_NEAR(d.frame_seconds[1] - d.frame_seconds[0], 1 / 70.09, 0.0011);
  EXPECT_NEAR(d.frame_seconds[299] - d.frame_seconds[298], 1 / 59.94, 0.0011);

  // Sound: 48 kHz stereo, as long as the picture (to within a frame).
  EXPECT_EQ(d.audio_rate, kRecordRateHz);
  EXPECT_EQ(d.audio_channels, 2);
  const double picture_seconds = d.frame_seconds.back() - d.frame_seconds.front() + 1 / 59.94;
  EXPECT_NEAR(double(d.audio_samples) / kRecordRateHz, picture_seconds, 1 / 50.0);
}

TEST_F(Record, HeadlessRecordingsAreTheSameBytesOnEveryRun) {
  MemoryOutput a, b;
  record("a.mp4", a, "120", "wait:1");
  record("b.mp4", b, "120", "wait:1");
  const std::string first = file_bytes(dir_ / "a.mp4");
  EXPECT_GT(first.size(), 1000u);
  EXPECT_TRUE(first == file_bytes(dir_ / "b.mp4"));
  const Decoded d = decode((dir_ / "a.mp4").string());
  EXPECT_EQ(d.video_codec, "h264");
  EXPECT_EQ(d.audio_codec, "aac");
  EXPECT_EQ(d.frames.size(), 120u);
}

TEST_F(Record, WebmIsVp9WithOpus) {
  MemoryOutput out;
  record("run.webm", out, "60", "wait:1");
  const Decoded d = decode((dir_ / "run.webm").string());
  EXPECT_EQ(d.video_codec, "vp9");
  EXPECT_EQ(d.audio_codec, "opus");
  EXPECT_EQ(d.frames.size(), 60u);
}

// The time from the first frame's start to the last frame's end in the
// lossless recording of the same run: what an animation must last.
double recorded_seconds(const Decoded& d) {
  const auto& t = d.frame_seconds;
  return t.back() - t.front() + (t.back() - t[t.size() - 2]);
}

TEST_F(Record, GifHoldsThePicturesShotSawInTheirOwnColours) {
  MemoryOutput out, again, reference;
  ASSERT_EQ(record("run.gif", out), kStatusRunAborted) << err_;
  const Decoded d = decode((dir_ / "run.gif").string());
  EXPECT_EQ(d.video_codec, "gif");
  EXPECT_EQ(d.audio_codec, "");  // silent
  ASSERT_GE(d.frames.size(), 2u);
  for (const auto& f : d.frames) {
    ASSERT_EQ(f.width, kRecordWidth);
    ASSERT_EQ(f.height, kRecordHeight);
  }
  // Lossless: the DOS prompt's 4:3 picture first, the reader's frame last.
  EXPECT_TRUE(d.frames.front().pixels ==
              fit_frame(out.shots.at("first"), kRecordWidth, kRecordHeight).pixels);
  EXPECT_TRUE(d.frames.back().pixels == out.shots.at("last").pixels);
  // A frame only for a change, each shown 2/100 s or more.
  for (std::size_t i = 1; i < d.frames.size(); ++i) {
    EXPECT_FALSE(d.frames[i].pixels == d.frames[i - 1].pixels) << "frame " << i << " repeats the one before";
    EXPECT_GE(d.frame_seconds[i] - d.frame_seconds[i - 1], 0.0199) << "frame " << i;
  }
  // As long as the retraces recorded, to within a frame.
  ASSERT_EQ(record("reference.mkv", reference), kStatusRunAborted) << err_;
  const double expected = recorded_seconds(decode((dir_ / "reference.mkv").string(), false));
  EXPECT_NEAR(d.end_seconds - d.frame_seconds.front(), expected, 1 / 59.94);
  // And the same file on every run.
  record("again.gif", again);
  EXPECT_TRUE(file_bytes(dir_ / "run.gif") == file_bytes(dir_ / "again.gif"));
}

TEST_F(Record, WebpIsLosslessAndLoopsForEver) {
#if KELVO_HAVE_WEBPDEMUX
  MemoryOutput out, again, reference;
  ASSERT_EQ(record("run.webp", out), kStatusRunAborted) << err_;
  const std::string bytes = file_bytes(dir_ / "run.webp");
  const DecodedWebp d = decode_webp(bytes);
  EXPECT_EQ(d.width, kRecordWidth);
  EXPECT_EQ(d.height, kRecordHeight);
  EXPECT_EQ(d.loop_count, 0u);
  ASSERT_GE(d.frames.size(), 2u);
  EXPECT_TRUE(d.frames.front().pixels ==
              fit_frame(out.shots.at("first"), kRecordWidth, kRecordHeight).pixels);
  EXPECT_TRUE(d.frames.back().pixels == out.shots.at("last").pixels);
  ASSERT_EQ(record("reference.mkv", reference), kStatusRunAborted) << err_;
  const double expected = recorded_seconds(decode((dir_ / "reference.mkv").string(), false));
  EXPECT_NEAR(d.end_ms.back() / 1000.0, expected, 1 / 59.94);
  record("again.webp", again);
  EXPECT_TRUE(bytes == file_bytes(dir_ / "again.webp"));
#else
  GTEST_SKIP() << "built without libwebpdemux (libwebp-dev), which decodes animated WebP";
#endif
}

TEST(RecordOptions, OnlyContainersTheRecorderWrites) {
  for (const char* name : {"x.MKV", "x.webm", "x.gif", "x.WebP"})
    EXPECT_TRUE(parse_options(std::vector<std::string_view>{"--record", name}).ok()) << name;
  for (const char* name : {"x.avi", "x.png", "gif", "x.gif.txt"}) {
    const ParseResult refused = parse_options(std::vector<std::string_view>{"--record", name});
    ASSERT_FALSE(refused.ok()) << name;
    EXPECT_NE(refused.error.find("--record"), std::string::npos);
  }
}

TEST(FitFrame, NearestNeighbourOfTheSourcePixel) {
  platform::Frame f;
  f.width = 3;
  f.height = 2;
  f.pixels = {1, 2, 3, 4, 5, 6};
  const platform::Frame g = fit_frame(f, 6, 3);
  EXPECT_EQ(g.pixels, (std::vector<std::uint32_t>{1, 1, 2, 2, 3, 3, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6}));
}

}  // namespace
}  // namespace kelvo::frontend
