#include "recording/wav_file_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "corvane/file_system.h"
#include "corvane/saturating.h"

namespace vesk {

namespace {

constexpr std::size_t kRiffSizeOffset = 4;
constexpr std::size_t kDataSizeOffset = 40;
constexpr std::uint32_t kBytesPerSample = 2;

void put_u16(std::uint8_t* p, std::uint16_t v) noexcept {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

void put_u32(std::uint8_t* p, std::uint32_t v) noexcept {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t saturate_u32(std::uint64_t v) noexcept {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(v, 0xFFFFFFFF));
}

}  // namespace

std::int16_t wav_sample_from_float(float x) noexcept {
  return corvane::saturating_cast<std::int16_t>(x * 32767.0f);
}

corvane::Result<WavFileWriter> WavFileWriter::create(std::uint16_t channels, std::uint32_t sample_rate,
                                                     std::string_view path, WavWriteMode mode,
                                                     std::uint64_t max_data_bytes) {
  auto file = corvane::create_file_for_writing(path);
  if (!file) return corvane::pass_on(file);
  return create_in(std::move(*file), std::string(path), channels, sample_rate, mode, max_data_bytes);
}

corvane::Result<WavFileWriter> WavFileWriter::create_in(corvane::FileDescriptor file, std::string path,
                                                        std::uint16_t channels, std::uint32_t sample_rate,
                                                        WavWriteMode mode, std::uint64_t max_data_bytes) {
  WavFileWriter writer(file.release(), std::move(path), mode, std::min(max_data_bytes, kWavMaxDataBytes));
  writer.block_align_ = std::max<std::uint32_t>(1, std::uint32_t{channels} * kBytesPerSample);
  writer.append_header(channels, sample_rate);
  // A recording's header reaches the disk at once, so that the file is a complete (empty)
  // WAV file from the start. An export's goes out with its first samples, so that a full
  // disk is the export's error rather than a failed start.
  if (mode == WavWriteMode::Export) return writer;
  if (auto flushed = writer.flush_buffer(); !flushed) {
    writer.close_quietly();
    return corvane::pass_on(flushed);
  }
  return writer;
}

WavFileWriter::WavFileWriter(int fd, std::string path, WavWriteMode mode, std::uint64_t max_data_bytes) noexcept
    : fd_(fd), path_(std::move(path)), mode_(mode), max_data_bytes_(max_data_bytes) {}

WavFileWriter::WavFileWriter(WavFileWriter&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      mode_(other.mode_),
      max_data_bytes_(other.max_data_bytes_),
      data_bytes_(other.data_bytes_),
      size_limit_reached_(other.size_limit_reached_),
      cut_(other.cut_),
      buffered_(std::exchange(other.buffered_, 0)),
      file_bytes_(other.file_bytes_),
      block_align_(other.block_align_),
      header_(other.header_),
      buffer_(other.buffer_) {}

WavFileWriter& WavFileWriter::operator=(WavFileWriter&& other) noexcept {
  if (this != &other) {
    if (is_open()) (void)finalize();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    mode_ = other.mode_;
    max_data_bytes_ = other.max_data_bytes_;
    data_bytes_ = other.data_bytes_;
    size_limit_reached_ = other.size_limit_reached_;
    cut_ = other.cut_;
    buffered_ = std::exchange(other.buffered_, 0);
    file_bytes_ = other.file_bytes_;
    block_align_ = other.block_align_;
    header_ = other.header_;
    buffer_ = other.buffer_;
  }
  return *this;
}

WavFileWriter::~WavFileWriter() {
  if (is_open()) (void)finalize();
}

void WavFileWriter::append_header(std::uint16_t channels, std::uint32_t sample_rate) noexcept {
  std::uint8_t* h = header_.data();
  const std::uint16_t block_align = static_cast<std::uint16_t>(channels * kBytesPerSample);
  std::copy_n("RIFF", 4, h);
  put_u32(h + kRiffSizeOffset, 36);
  std::copy_n("WAVEfmt ", 8, h + 8);
  put_u32(h + 16, 16);  // fmt chunk size
  put_u16(h + 20, 1);   // integer PCM
  put_u16(h + 22, channels);
  put_u32(h + 24, sample_rate);
  put_u32(h + 28, saturate_u32(std::uint64_t{sample_rate} * block_align));  // bytes per second
  put_u16(h + 32, block_align);
  put_u16(h + 34, 16);  // bits per sample
  std::copy_n("data", 4, h + 36);
  put_u32(h + kDataSizeOffset, 0);
  std::copy(header_.begin(), header_.end(), buffer_.begin());
  buffered_ = kWavHeaderBytes;
}

corvane::Result<void> WavFileWriter::write(std::span<const float> samples) {
  if (!is_open()) return corvane::fail("the WAV file is closed");
  const std::uint64_t bytes = std::uint64_t{samples.size()} * kBytesPerSample;
  if (bytes > max_data_bytes_ - data_bytes_) {
    size_limit_reached_ = true;
    return corvane::fail(std::string(kWavSizeLimitMessage));
  }
  std::size_t i = 0;
  while (i < samples.size()) {
    if (buffered_ == kBufferBytes) {
      if (auto flushed = flush_buffer(); !flushed) return flushed;
    }
    const std::size_t n = std::min(samples.size() - i, (kBufferBytes - buffered_) / kBytesPerSample);
    std::uint8_t* out = buffer_.data() + buffered_;
    for (std::size_t k = 0; k < n; ++k) {
      const auto v = static_cast<std::uint16_t>(wav_sample_from_float(samples[i + k]));
      out[2 * k] = static_cast<std::uint8_t>(v);
      out[2 * k + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    buffered_ += n * kBytesPerSample;
    data_bytes_ += n * kBytesPerSample;
    i += n;
  }
  if (mode_ == WavWriteMode::Export) return {};
  // The data first, then the sizes that describe it: the file on disk never claims samples
  // it does not hold.
  if (auto flushed = flush_buffer(); !flushed) return flushed;
  return update_sizes();
}

corvane::Result<void> WavFileWriter::finalize() {
  if (!is_open()) return corvane::fail("the WAV file is closed");
  auto result = flush_buffer();
  // The sizes describe what reached the file even when the last bytes did not.
  auto sized = update_sizes();
  if (result) result = std::move(sized);
  // Bytes of a frame cut by a failed write may lie past the whole frames.
  if (cut_ && file_bytes_ >= kWavHeaderBytes && ::ftruncate(fd_, static_cast<off_t>(file_bytes_)) != 0 && result)
    result = corvane::os_error(errno);
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0 && result) result = corvane::os_error(errno);
  return result;
}

corvane::Result<void> WavFileWriter::flush_buffer() noexcept {
  if (buffered_ == 0) return {};
  std::size_t written = 0;
  const int err = corvane::write_all(fd_, buffer_.data(), buffered_, &written);
  if (err == 0) {
    file_bytes_ += buffered_;
    buffered_ = 0;
    return {};
  }
  // What did not reach the file is dropped with the error. The file keeps its whole frames
  // only and the next write goes on from there, so that samples never lose their frame
  // alignment and the size fields count exactly what the file holds.
  const std::uint64_t reached = file_bytes_ + written;
  buffered_ = 0;
  cut_ = true;
  if (reached >= kWavHeaderBytes) {
    const std::uint64_t data = (reached - kWavHeaderBytes) / block_align_ * block_align_;
    if (::lseek(fd_, static_cast<off_t>(kWavHeaderBytes + data), SEEK_SET) >= 0) {
      file_bytes_ = kWavHeaderBytes + data;
      data_bytes_ = data;
    }
  } else if (::lseek(fd_, 0, SEEK_SET) >= 0) {
    // The header has not reached the file whole (an export's goes out with its first
    // samples): it is buffered again for the next write, without the samples.
    std::copy(header_.begin(), header_.end(), buffer_.begin());
    buffered_ = kWavHeaderBytes;
    data_bytes_ = 0;
  }
  return corvane::os_error(err);
}

corvane::Result<void> WavFileWriter::update_sizes() noexcept {
  // Both size fields in one system call: the header from the first to the second.
  put_u32(header_.data() + kRiffSizeOffset, static_cast<std::uint32_t>(data_bytes_ + 36));
  put_u32(header_.data() + kDataSizeOffset, static_cast<std::uint32_t>(data_bytes_));
  if (const int err = corvane::pwrite_all(fd_, header_.data() + kRiffSizeOffset, kWavHeaderBytes - kRiffSizeOffset,
                                          kRiffSizeOffset);
      err != 0)
    return corvane::os_error(err);
  return {};
}

void WavFileWriter::close_quietly() noexcept {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

}  // namespace vesk
