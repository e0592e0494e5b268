#include "codec/mp3_file_writer.h"

#include <fcntl.h>
#include <lame/lame.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "corvane/file_system.h"

namespace vesk {

namespace {

constexpr int kEncodeBufferSize = static_cast<int>(Mp3FileWriter::kEncodeBufferBytes);

}  // namespace

void Mp3FileWriter::LameCloser::operator()(lame_global_struct* context) const noexcept { lame_close(context); }

corvane::Result<Mp3FileWriter> Mp3FileWriter::create(std::uint16_t channels, std::uint32_t sample_rate,
                                                     std::string_view path) {
  auto lame = make_encoder(channels, sample_rate);
  if (!lame) return corvane::pass_on(lame);
  auto file = corvane::create_file_for_writing(path);
  if (!file) return corvane::pass_on(file);
  return Mp3FileWriter(std::move(*lame), file->release());
}

corvane::Result<Mp3FileWriter> Mp3FileWriter::create_in(corvane::FileDescriptor file, std::uint16_t channels,
                                                        std::uint32_t sample_rate) {
  auto lame = make_encoder(channels, sample_rate);
  if (!lame) return corvane::pass_on(lame);
  return Mp3FileWriter(std::move(*lame), file.release());
}

corvane::Result<Mp3FileWriter::LameContext> Mp3FileWriter::make_encoder(std::uint16_t channels,
                                                                        std::uint32_t sample_rate) {
  LameContext lame(lame_init());
  if (!lame) return corvane::fail("failed to create LAME context");
  lame_set_num_channels(lame.get(), channels);
  lame_set_in_samplerate(lame.get(), static_cast<int>(sample_rate));
  lame_set_out_samplerate(lame.get(), static_cast<int>(sample_rate));
  // Both are LAME's defaults, set so that the file's form does not hang on them: constant
  // bit rate, and the encoder tag frame that `finalize` fills.
  lame_set_VBR(lame.get(), vbr_off);
  lame_set_bWriteVbrTag(lame.get(), 1);
  if (lame_init_params(lame.get()) < 0) return corvane::fail("failed to initialize parameters for LAME context");
  return lame;
}

Mp3FileWriter::Mp3FileWriter(LameContext lame, int fd) noexcept
    : lame_(std::move(lame)),
      fd_(fd),
      encode_buffer_(kEncodeBufferBytes, 0),
      limited_(kLimitedSamples),
      output_(std::make_unique<std::array<std::uint8_t, kOutputBufferBytes>>()) {}

Mp3FileWriter::Mp3FileWriter(Mp3FileWriter&& other) noexcept
    : lame_(std::move(other.lame_)),
      fd_(std::exchange(other.fd_, -1)),
      encode_buffer_(std::move(other.encode_buffer_)),
      limited_(std::move(other.limited_)),
      buffered_(std::exchange(other.buffered_, 0)),
      output_(std::move(other.output_)) {}

Mp3FileWriter::~Mp3FileWriter() {
  if (!is_open()) return;
  (void)flush_output();
  ::close(std::exchange(fd_, -1));
}

corvane::Result<void> Mp3FileWriter::append(std::span<const float> samples) {
  if (!is_open()) return corvane::fail("the MP3 file is closed");
  const int channels = lame_get_num_channels(lame_.get());
  const int frames = static_cast<int>(samples.size()) / channels;
  // The encoder takes samples within full scale and aborts the process on values that are
  // no numbers or far beyond it: they go in as the 16-bit WAV conversion takes them, a NaN
  // as silence and the rest limited to full scale.
  if (limited_.size() < samples.size()) limited_.resize(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const float x = samples[i];
    limited_[i] = x != x ? 0.0f : x > 1.0f ? 1.0f : x < -1.0f ? -1.0f : x;
  }
  const float* in = limited_.data();
  const int n = channels == 1 ? lame_encode_buffer_ieee_float(lame_.get(), in, in, frames, encode_buffer_.data(),
                                                              kEncodeBufferSize)
                              : lame_encode_buffer_interleaved_ieee_float(lame_.get(), in, frames,
                                                                          encode_buffer_.data(), kEncodeBufferSize);
  if (n < 0) return corvane::fail("failed to append to MP3 file: " + std::to_string(n));
  return write(encode_buffer_.data(), static_cast<std::size_t>(n));
}

corvane::Result<void> Mp3FileWriter::finalize() {
  if (!is_open()) return corvane::fail("the MP3 file is closed");
  corvane::Result<void> result;
  const int n = lame_encode_flush(lame_.get(), encode_buffer_.data(), kEncodeBufferSize);
  if (n < 0) result = corvane::fail("failed to finalize MP3 file write: " + std::to_string(n));
  if (result) result = write(encode_buffer_.data(), static_cast<std::size_t>(n));
  if (result) result = flush_output();
  if (result) {
    // LAME wrote an empty frame of the same size first; its filled form holds the encoder
    // delay, the padding and the length that gapless decoders trim by.
    const std::size_t tag = lame_get_lametag_frame(lame_.get(), encode_buffer_.data(), kEncodeBufferBytes);
    if (tag > 0 && tag <= kEncodeBufferBytes) {
      if (const int err = corvane::pwrite_all(fd_, encode_buffer_.data(), tag, 0); err != 0)
        result = corvane::os_error(err);
    }
  }
  if (!result) (void)flush_output();
  if (::close(std::exchange(fd_, -1)) != 0 && result) result = corvane::os_error(errno);
  return result;
}

corvane::Result<void> Mp3FileWriter::write(const std::uint8_t* data, std::size_t size) noexcept {
  if (buffered_ + size > kOutputBufferBytes) {
    if (auto flushed = flush_output(); !flushed) return flushed;
  }
  if (size >= kOutputBufferBytes) {
    if (const int err = corvane::write_all(fd_, data, size); err != 0) return corvane::os_error(err);
    return {};
  }
  std::memcpy(output_->data() + buffered_, data, size);
  buffered_ += size;
  return {};
}

corvane::Result<void> Mp3FileWriter::flush_output() noexcept {
  if (buffered_ == 0) return {};
  const int err = corvane::write_all(fd_, output_->data(), buffered_);
  // What did not reach the file is dropped with the error; MPEG frames that follow are
  // found again by a decoder's resynchronisation.
  buffered_ = 0;
  if (err != 0) return corvane::os_error(err);
  return {};
}

}  // namespace vesk
