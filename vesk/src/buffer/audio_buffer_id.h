#pragma once
// Identifies an audio source: the source's file path as the application gave it (UTF-8),
// or "cache:///master" for the master-output waveform.
//
// Ids compare and hash as file-system paths, component by component, with POSIX rules:
// "/" is the only separator (a backslash is an ordinary character), empty and "." components
// are dropped except a leading ".", ".." is kept, a leading "/" (the root) is kept, and
// letter case matters. So "/a/b", "/a//b/" and "/a/./b" are one source, "./a" and "a" are
// not. The master id is recognised byte for byte before any path logic: it equals only
// itself.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vesk {

class AudioBufferId {
 public:
  static constexpr std::string_view kMasterPath = "cache:///master";

  AudioBufferId() = default;
  explicit AudioBufferId(std::string path) : path_(std::move(path)) {}

  static AudioBufferId master() { return AudioBufferId(std::string(kMasterPath)); }

  const std::string& path() const noexcept { return path_; }
  bool is_master() const noexcept { return path_ == kMasterPath; }

  // Hash of the normalised component list, mixed with `seed` (the engine's buffer cache
  // uses a per-process random seed). Equal ids give equal hashes for the same seed.
  std::uint64_t hash(std::uint64_t seed = 0) const noexcept;

  // `AudioBufferId("...")`, the path quoted with backslashes, quotes and control characters
  // escaped.
  std::string debug_text() const;

  friend bool operator==(const AudioBufferId& a, const AudioBufferId& b) noexcept;

 private:
  std::string path_;
};

// Hash functor for unordered containers; `seed` is mixed into every hash.
struct AudioBufferIdHash {
  std::uint64_t seed = 0;
  std::size_t operator()(const AudioBufferId& id) const noexcept { return static_cast<std::size_t>(id.hash(seed)); }
};

}  // namespace vesk

template <>
struct std::hash<vesk::AudioBufferId> {
  std::size_t operator()(const vesk::AudioBufferId& id) const noexcept { return static_cast<std::size_t>(id.hash()); }
};
