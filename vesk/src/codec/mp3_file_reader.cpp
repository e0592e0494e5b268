/*
 * Decodes MP3 files with libmpg123, with the file bytes supplied through two custom callbacks that
 * serve libmpg123's small reads from one large block read ahead of them. Opening builds the Input,
 * creates the handle, locks the output to 32-bit floats at the stream's first rate and channel
 * count, and then either scans for the exact length or takes a length the caller already knows.
 * Decoding keeps track of where the decoder stands and of whether it has hit the end, so reads in
 * sequence never seek. The read methods fill whatever the decoder did not deliver with zeros.
 */
#include "codec/mp3_file_reader.h"

#include <mpg123.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace vesk {

namespace {

constexpr const char* kOpenFailed = "failed to create MP3 decoder";

// Bytes read from the file at a time.
constexpr std::size_t kInputBlockBytes = std::size_t{256} << 10;

}  // namespace

// Folds libmpg123's many codes into four numbers for the error text; any code not listed, decoding
// errors among them, gives -5.
int mp3_error_number(int code) noexcept {
  switch (code) {
    case MPG123_OUT_OF_MEM:
      return -2;
    case MPG123_ERR_READER:
    case MPG123_NO_SEEK_FROM_END:
    case MPG123_NO_TIMEOUT:
    case MPG123_BAD_FILE:
    case MPG123_NO_SEEK:
    case MPG123_NO_READER:
    case MPG123_NO_RELSEEK:
    case MPG123_NO_INDEX:
    case MPG123_INDEX_FAIL:
    case MPG123_LSEEK_FAILED:
    case MPG123_LFS_OVERFLOW:
      return -3;
    case MPG123_BAD_OUTFORMAT:
    case MPG123_BAD_CHANNEL:
    case MPG123_BAD_RATE:
    case MPG123_ERR_16TO8TABLE:
    case MPG123_BAD_PARAM:
    case MPG123_BAD_BUFFER:
    case MPG123_NOT_INITIALIZED:
    case MPG123_BAD_DECODER:
    case MPG123_BAD_HANDLE:
    case MPG123_NO_BUFFERS:
    case MPG123_BAD_RVA:
    case MPG123_NO_GAPLESS:
    case MPG123_NO_SPACE:
    case MPG123_BAD_TYPES:
    case MPG123_BAD_BAND:
    case MPG123_ERR_NULL:
    case MPG123_BAD_WHENCE:
    case MPG123_BAD_PARS:
    case MPG123_BAD_INDEX_PAR:
    case MPG123_NO_8BIT:
    case MPG123_BAD_ALIGN:
    case MPG123_NULL_BUFFER:
    case MPG123_NULL_POINTER:
    case MPG123_BAD_KEY:
    case MPG123_BAD_DECODER_SETUP:
    case MPG123_MISSING_FEATURE:
    case MPG123_BAD_VALUE:
    case MPG123_BAD_CUSTOM_IO:
      return -1;
    default:
      return -5;
  }
}

void Mp3FileReader::HandleDeleter::operator()(mpg123_handle_struct* handle) const noexcept {
  mpg123_close(handle);
  mpg123_delete(handle);
}

Mp3FileReader::Mp3FileReader(Mp3FileReader&&) noexcept = default;
Mp3FileReader::~Mp3FileReader() = default;

corvane::Result<Mp3FileReader> Mp3FileReader::open(std::string_view path) {
  auto file = RegularFile::open(path);
  if (!file) return corvane::fail(kOpenFailed);
  return open_file(std::move(*file), true, 0);
}

corvane::Result<Mp3FileReader> Mp3FileReader::open(RegularFile file) { return open_file(std::move(file), true, 0); }

corvane::Result<Mp3FileReader> Mp3FileReader::open_for_decoding(std::string_view path, std::uint64_t expected_frames) {
  auto file = RegularFile::open(path);
  if (!file) return corvane::fail(kOpenFailed);
  return open_file(std::move(*file), false, expected_frames);
}

ssize_t Mp3FileReader::read_input(void* opaque, void* into, std::size_t bytes) noexcept {
  auto& input = *static_cast<Input*>(opaque);
  auto* out = static_cast<unsigned char*>(into);
  std::size_t done = 0;
  while (done < bytes) {
    // The block is read again only when the position falls outside it: with 262144-byte blocks, a
    // read at position 1000 after a block loaded at 0 is a plain copy at offset 1000.
    if (input.position < input.block_start || input.position >= input.block_start + input.block_size) {
      const auto got = input.file.read_at(input.position, input.block.data(), input.block.size());
      input.block_start = input.position;
      input.block_size = got.bytes;
      if (got.bytes == 0) {
        // Bytes already copied are returned as a short read, so an error is reported by -1 with
        // errno only when nothing at all was delivered.
        if (got.error == 0 || done > 0) break;  // the end of the file, or an error after some bytes
        errno = got.error;
        return -1;
      }
    }
    const std::size_t offset = static_cast<std::size_t>(input.position - input.block_start);
    const std::size_t take = std::min(bytes - done, input.block_size - offset);
    std::memcpy(out + done, input.block.data() + offset, take);
    done += take;
    input.position += take;
  }
  return static_cast<ssize_t>(done);
}

off_t Mp3FileReader::seek_input(void* opaque, off_t offset, int whence) noexcept {
  auto& input = *static_cast<Input*>(opaque);
  off_t base = 0;
  if (whence == SEEK_CUR) base = static_cast<off_t>(input.position);
  else if (whence == SEEK_END) base = static_cast<off_t>(input.file.size());
  else if (whence != SEEK_SET) base = -1;
  // An unknown whence, or a move before byte 0, fails with EINVAL: from position 100, SEEK_CUR
  // with -200 would reach -100. Moving past the end is allowed, and the next read then returns 0
  // bytes.
  if (base < 0 || (offset < 0 && -offset > base)) {
    errno = EINVAL;
    return -1;
  }
  input.position = static_cast<std::uint64_t>(base + offset);
  return static_cast<off_t>(input.position);
}

corvane::Result<Mp3FileReader> Mp3FileReader::open_file(RegularFile file, bool scan, std::uint64_t expected_frames) {
  Mp3FileReader reader;
  reader.input_ = std::make_unique<Input>();
  reader.input_->file = std::move(file);
  reader.input_->block.resize(kInputBlockBytes);
  int error = MPG123_OK;
  reader.handle_.reset(mpg123_new(nullptr, &error));
  mpg123_handle* mh = reader.handle_.get();
  if (!mh) return corvane::fail(kOpenFailed);
  // Add the flag: setting MPG123_FLAGS would also clear gapless decoding.
  mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  // Every rate libmpg123 supports is allowed as float mono or stereo, so that getformat below can
  // report the stream's own rate and channel count without any conversion.
  mpg123_format_none(mh);
  const long* rates = nullptr;
  std::size_t rate_count = 0;
  mpg123_rates(&rates, &rate_count);
  for (std::size_t i = 0; i < rate_count; ++i) mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);

  // The opaque pointer handed to open_handle is the Input, which the callbacks cast back; this is
  // why Input lives on the heap and is set up before the handle opens.
  if (mpg123_replace_reader_handle(mh, &read_input, &seek_input, nullptr) != MPG123_OK ||
      mpg123_open_handle(mh, reader.input_.get()) != MPG123_OK) {
    return corvane::fail(kOpenFailed);
  }
  long rate = 0;
  int channels = 0;
  int encoding = 0;
  // getformat reads up to the first MPEG frame, so a file with none fails here; only one or two
  // channels are accepted because read_channels splits at most two.
  if (mpg123_getformat(mh, &rate, &channels, &encoding) != MPG123_OK || channels < 1 || channels > 2 || rate <= 0) {
    return corvane::fail(kOpenFailed);
  }
  // From here on only this format: a stream that changes format mid-file is converted to it
  // rather than read with the wrong rate or channel count.
  mpg123_format_none(mh);
  if (mpg123_format(mh, rate, channels == 1 ? MPG123_MONO : MPG123_STEREO, MPG123_ENC_FLOAT_32) != MPG123_OK) {
    return corvane::fail(kOpenFailed);
  }
  reader.sample_rate_ = static_cast<std::uint32_t>(rate);
  reader.channels_ = static_cast<std::uint16_t>(channels);
  // mpg123_scan reads the whole file so that mpg123_length is exact; without the scan,
  // total_frames() is whatever length the caller passes in.
  if (scan) {
    if (mpg123_scan(mh) != MPG123_OK) return corvane::fail(kOpenFailed);
    const off_t length = mpg123_length(mh);
    if (length < 0) return corvane::fail(kOpenFailed);
    reader.total_frames_ = static_cast<std::uint64_t>(length);
  } else {
    reader.total_frames_ = expected_frames;
  }
  return reader;
}

corvane::Result<std::size_t> Mp3FileReader::decode(std::uint64_t start_frame, std::size_t frame_count, float* out) {
  mpg123_handle* mh = handle_.get();
  const off_t position = mpg123_tell(mh);
  // mpg123_tell gives the decoder's frame position, so a read that follows on from the last one,
  // as the chunk loop's reads do, goes on without a seek.
  if (position < 0 || static_cast<std::uint64_t>(position) != start_frame) {
    // Past the end of a stream that has ended there is nothing to seek to.
    if (at_end_ && position >= 0 && start_frame >= static_cast<std::uint64_t>(position)) return std::size_t{0};
    if (mpg123_seek(mh, static_cast<off_t>(start_frame), SEEK_SET) < 0) {
      return corvane::fail("failed to seek to chunk start when decoding a MP3 file");
    }
    at_end_ = false;
  }
  const std::size_t frame_bytes = sizeof(float) * channels_;
  // For stereo a frame is 8 bytes, so 16384 frames ask mpg123_read for 131072 bytes; it may return
  // fewer per call, hence the loop.
  const std::size_t wanted = frame_count * frame_bytes;
  auto* bytes = reinterpret_cast<unsigned char*>(out);
  std::size_t done = 0;
  while (done < wanted && !at_end_) {
    std::size_t got = 0;
    const int result = mpg123_read(mh, bytes + done, wanted - done, &got);
    done += got;
    // A format change only means a pause in the output: the format was locked at open, so the
    // bytes that follow are still in that format.
    if (result == MPG123_OK || result == MPG123_NEW_FORMAT) continue;
    if (result == MPG123_DONE) {
      at_end_ = true;
      break;
    }
    return corvane::fail("failed to decode MP3 chunk: " + std::to_string(mp3_error_number(result)));
  }
  // Whole frames only: a trailing partial frame is not counted, and read_channels overwrites it
  // with zeros.
  return done / frame_bytes;
}

corvane::Result<std::vector<float>> Mp3FileReader::read(std::uint64_t start_frame, std::size_t frame_count) {
  std::vector<float> out(frame_count * channels_, 0.0f);
  auto decoded = decode(start_frame, frame_count, out.data());
  if (!decoded) return corvane::pass_on(decoded);
  return out;
}

corvane::Result<void> Mp3FileReader::read_channels(std::uint64_t start_frame, std::size_t frame_count,
                                                   std::span<float* const> outs) {
  if (channels_ == 1) {
    // Mono is already in channel order: straight into the caller's samples.
    auto decoded = decode(start_frame, frame_count, outs[0]);
    if (!decoded) return corvane::pass_on(decoded);
    std::fill(outs[0] + *decoded, outs[0] + frame_count, 0.0f);
    return {};
  }
  // Stereo comes out interleaved, so it is decoded into the reused scratch_ and then split into
  // left and right.
  scratch_.resize(frame_count * channels_);
  auto decoded = decode(start_frame, frame_count, scratch_.data());
  if (!decoded) return corvane::pass_on(decoded);
  const std::size_t frames = *decoded;
  const float* in = scratch_.data();
  float* left = outs[0];
  float* right = outs[1];
  for (std::size_t f = 0; f < frames; ++f) {
    left[f] = in[2 * f];
    right[f] = in[2 * f + 1];
  }
  std::fill(left + frames, left + frame_count, 0.0f);
  std::fill(right + frames, right + frame_count, 0.0f);
  return {};
}

}  // namespace vesk
