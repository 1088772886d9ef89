// The WAV file of a recording is valid at every moment, so a run stopped by
// a signal or a full disk leaves a file that plays what was recorded, and
// every failed write is kept for the front end to report.
#include "platform/sound/wav_writer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kelvo::platform {
namespace {

std::vector<std::uint8_t> file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
         std::uint32_t(b[at + 3]) << 24;
}

// The file as a player reads it: the header's sizes agree with the file,
// and the samples behind it are `samples`.
void expect_valid_wav(const std::string& path, const std::vector<std::uint8_t>& samples) {
  const std::vector<std::uint8_t> f = file_bytes(path);
  ASSERT_GE(f.size(), 44u);
  EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "RIFF");
  EXPECT_EQ(std::string(f.begin() + 36, f.begin() + 40), "data");
  EXPECT_EQ(le32(f, 40), f.size() - 44) << "the data size the header claims";
  EXPECT_EQ(le32(f, 4), f.size() - 8);
  EXPECT_EQ(std::vector<std::uint8_t>(f.begin() + 44, f.end()), samples);
}

std::string temp_wav() {
  return std::string(KELVO_BINARY_DIR) + "/wav_writer_" +
         testing::UnitTest::GetInstance()->current_test_info()->name() + ".wav";
}

std::vector<std::uint8_t> block(std::size_t n, std::uint8_t seed) {
  std::vector<std::uint8_t> b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = std::uint8_t(seed + i * 7);
  return b;
}

const CardFormat kStereo16{22050, 2, 16};

TEST(WavWriter, IsAValidFileOfEverythingPlayedAfterEveryBlock) {
  const std::string path = temp_wav();
  WavWriter wav(path);
  ASSERT_TRUE(wav.ok()) << wav.failure();
  std::vector<std::uint8_t> all;
  for (std::uint8_t k = 0; k < 5; ++k) {
    const auto b = block(400 + 4u * k, k);
    wav.played(kStereo16, b);
    all.insert(all.end(), b.begin(), b.end());
    // Nothing is left to finishing: a kill here keeps all of it.
    expect_valid_wav(path, all);
  }
  wav.finish();
  EXPECT_TRUE(wav.ok()) << wav.failure();
  expect_valid_wav(path, all);
  const auto f = file_bytes(path);
  EXPECT_EQ(le32(f, 24), 22050u);  // the format the card played
}

// Keeps the process's file size limit low while it lives; a write past it
// fails with EFBIG instead of raising SIGXFSZ: a disk that fills up.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit low = old_;
    low.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &low);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit old_{};
  void (*old_handler_)(int) = SIG_DFL;
};

TEST(WavWriter, AFullDiskStopsTheRecordingWithItsReasonAndKeepsTheWholeBlocksBefore) {
  const std::string path = temp_wav();
  std::vector<std::uint8_t> kept;
  std::string failure;
  {
    FileSizeLimit limit(44 + 1000);
    WavWriter wav(path);
    for (std::uint8_t k = 0; k < 4; ++k) {
      const auto b = block(400, k);
      wav.played(kStereo16, b);
      if (k < 2) kept.insert(kept.end(), b.begin(), b.end());  // 800 fit, the third block does not
    }
    wav.finish();
    failure = wav.failure();
    EXPECT_EQ(wav.data_bytes(), 800u);
  }
  EXPECT_EQ(failure, std::strerror(EFBIG));
  expect_valid_wav(path, kept);
}

TEST(WavWriter, ADeviceThatTakesNothingIsAFailureNotASilentSuccess) {
  WavWriter wav("/dev/full");
  wav.played(kStereo16, block(400, 1));
  wav.finish();
  EXPECT_EQ(wav.failure(), std::strerror(ENOSPC));
}

TEST(WavWriter, AFileThatCannotBeCreatedSaysWhy) {
  WavWriter wav(std::string(KELVO_BINARY_DIR) + "/no/such/folder/x.wav");
  EXPECT_FALSE(wav.ok());
  EXPECT_EQ(wav.failure(), std::strerror(ENOENT));
}

TEST(WavWriter, IntoAPipeTheHeaderGoesOutOnceBeforeTheSamplesWithTheLargestSizes) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const auto first = block(400, 1), second = block(200, 2);
  {
    WavWriter wav("/proc/self/fd/" + std::to_string(ends[1]));  // as /dev/stdout into a player
    ASSERT_TRUE(wav.ok()) << wav.failure();
    wav.played(kStereo16, first);
    wav.played(kStereo16, second);
    wav.finish();
    EXPECT_TRUE(wav.ok()) << wav.failure();  // no rewinding, so nothing failed
  }
  ::close(ends[1]);
  std::vector<std::uint8_t> got(2000);
  std::size_t n = 0;
  for (ssize_t r; (r = ::read(ends[0], got.data() + n, got.size() - n)) > 0;) n += std::size_t(r);
  ::close(ends[0]);
  got.resize(n);
  ASSERT_EQ(got.size(), 44u + 600u);
  EXPECT_EQ(std::string(got.begin(), got.begin() + 4), "RIFF");
  EXPECT_EQ(le32(got, 4), 0xFFFFFFFFu);
  EXPECT_EQ(le32(got, 40), WavWriter::kMaxDataBytes);
  EXPECT_EQ(le32(got, 24), 22050u);  // the format of the first block, known before the header went out
  std::vector<std::uint8_t> samples(first);
  samples.insert(samples.end(), second.begin(), second.end());
  EXPECT_EQ(std::vector<std::uint8_t>(got.begin() + 44, got.end()), samples);
}

}  // namespace
}  // namespace kelvo::platform
