/*
 * Implements AudioBufferId's path-aware equality and hash. Both walk the path with the same
 * ComponentCursor, so ids that compare equal give the hash the same root flag and component
 * sequence. Equality checks the master id byte for byte before any cursor is made.
 */
#include "buffer/audio_buffer_id.h"

#include "corvane/debug_text.h"

namespace vesk {

namespace {

// Walks a path's components with the POSIX rules of the header.
class ComponentCursor {
 public:
  // A leading "." is kept as its own component by raising leading_dot_ and skipping that one
  // character. Every other "." is dropped in next. So "./a" yields ".", "a", while "a" yields only
  // "a".
  explicit ComponentCursor(std::string_view path) : path_(path) {
    root_ = !path_.empty() && path_.front() == '/';
    if (!root_ && (path_ == "." || path_.starts_with("./"))) {
      leading_dot_ = true;
      pos_ = 1;
    }
  }

  bool root() const noexcept { return root_; }

  // Puts the next non-empty component in out and returns false once the path is used up. Empty
  // pieces from leading, repeated or trailing slashes are skipped, as are "." pieces. For "/a//b/"
  // the pieces "", "a", "", "b", "" yield only a and b.
  bool next(std::string_view& out) noexcept {
    if (leading_dot_) {
      leading_dot_ = false;
      out = ".";
      return true;
    }
    while (pos_ < path_.size()) {
      std::size_t end = path_.find('/', pos_);
      if (end == std::string_view::npos) end = path_.size();
      const std::string_view c = path_.substr(pos_, end - pos_);
      pos_ = end + 1;
      if (c.empty() || c == ".") continue;
      out = c;
      return true;
    }
    return false;
  }

 private:
  std::string_view path_;
  std::size_t pos_ = 0;
  bool root_ = false;
  bool leading_dot_ = false;
};

constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325ull;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;

inline std::uint64_t fnv_byte(std::uint64_t h, unsigned char b) noexcept { return (h ^ b) * kFnvPrime; }

inline std::uint64_t mix(std::uint64_t x) noexcept {  // splitmix64 finaliser
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ull;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebull;
  x ^= x >> 31;
  return x;
}

}  // namespace

// Ids differ on any mismatch: the root flag, the number of components, or any component.
bool operator==(const AudioBufferId& a, const AudioBufferId& b) noexcept {
  if (a.is_master() || b.is_master()) return a.path_ == b.path_;
  ComponentCursor ca(a.path_);
  ComponentCursor cb(b.path_);
  if (ca.root() != cb.root()) return false;
  for (;;) {
    std::string_view x, y;
    const bool more_a = ca.next(x);
    const bool more_b = cb.next(y);
    if (more_a != more_b) return false;
    if (!more_a) return true;
    if (x != y) return false;
  }
}

// The root flag goes in first, so "/a" and "a" hash apart. The 0xff byte after each component
// keeps the single component "ab" apart from "a" followed by "b". The seed is mixed in at the
// start and again at the end.
std::uint64_t AudioBufferId::hash(std::uint64_t seed) const noexcept {
  std::uint64_t h = kFnvOffset ^ mix(seed);
  ComponentCursor c(path_);
  h = fnv_byte(h, c.root() ? 1 : 0);
  std::string_view part;
  while (c.next(part)) {
    for (const char ch : part) h = fnv_byte(h, static_cast<unsigned char>(ch));
    h = fnv_byte(h, 0xff);  // never inside a component of a UTF-8 path
  }
  return mix(h ^ seed);
}

std::string AudioBufferId::debug_text() const { return "AudioBufferId(" + corvane::debug_quoted(path_) + ")"; }

}  // namespace vesk
