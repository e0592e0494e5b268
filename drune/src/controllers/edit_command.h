#pragma once
// An undoable change of the project document. Applying a command
// (ProjectController::apply) changes the document and gives back its inverse: the command
// that, applied to the document as it now is, restores it as it was. The undo and redo
// stacks hold inverses only. TrimOverlaps and CutClip are expanded when they are applied,
// so their inverses hold only the simple kinds, batches of them and Nothing.
//
// A command owns its payload; Unrecorded and Transaction hold their command in a Box,
// which copies deeply. A change list names each property at most once: the inverse of a
// list that names one twice would not restore the first value.
//
// Every type here compares with == and prints as it is written, for example
// UpdateClip(7, [FadeIn(0.003)]).

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "models/data_source.h"

namespace drune {

// Visits a variant with one lambda per alternative.
template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};

// A command held by value inside another; copying the box copies the command. A box that
// was moved from holds nothing and may only be assigned to or destroyed.
template <class T>
class Box {
 public:
  Box(T value) : value_(std::make_unique<T>(std::move(value))) {}
  // Anything that converts to the command, such as one of its kinds.
  template <class U>
    requires(!std::is_same_v<std::remove_cvref_t<U>, Box> && !std::is_same_v<std::remove_cvref_t<U>, T> &&
             std::is_convertible_v<U, T>)
  Box(U&& value) : value_(std::make_unique<T>(std::forward<U>(value))) {}
  Box(const Box& other) : value_(std::make_unique<T>(*other.value_)) {}
  Box(Box&&) noexcept = default;
  Box& operator=(const Box& other) {
    if (this != &other) value_ = std::make_unique<T>(*other.value_);
    return *this;
  }
  Box& operator=(Box&&) noexcept = default;
  ~Box() = default;

  const T& operator*() const { return *value_; }
  T& operator*() { return *value_; }
  const T* operator->() const { return value_.get(); }
  T* operator->() { return value_.get(); }

  bool operator==(const Box& other) const { return *value_ == *other.value_; }

 private:
  std::unique_ptr<T> value_;
};

// A change of one clip property.
struct ClipChange {
  struct SourceRegion {
    AudioRegion region;
    bool operator==(const SourceRegion&) const = default;
  };
  struct TrackRegion {
    AudioRegion region;
    bool operator==(const TrackRegion&) const = default;
  };
  struct FadeIn {
    double seconds = 0.0;
    bool operator==(const FadeIn&) const = default;
  };
  struct FadeOut {
    double seconds = 0.0;
    bool operator==(const FadeOut&) const = default;
  };
  using Kind = std::variant<SourceRegion, TrackRegion, FadeIn, FadeOut>;

  template <class K>
    requires(std::is_same_v<K, SourceRegion> || std::is_same_v<K, TrackRegion> || std::is_same_v<K, FadeIn> ||
             std::is_same_v<K, FadeOut>)
  ClipChange(K kind) : kind(std::move(kind)) {}

  Kind kind;
  bool operator==(const ClipChange&) const = default;

 private:
  friend class ClipChanges;
  ClipChange() = default;
};

// The change list of an UpdateClip. Every edit of the program changes at most three
// properties of a clip at once, and an undo of thousands of clips makes thousands of these
// lists, so up to three changes are held in place and only a longer list takes heap memory.
// Reads as a vector of ClipChange.
class ClipChanges {
 public:
  static constexpr std::size_t kInPlace = 3;

  ClipChanges() = default;
  ClipChanges(std::initializer_list<ClipChange> changes) {
    for (const ClipChange& change : changes) push_back(change);
  }
  ClipChanges(const std::vector<ClipChange>& changes) {
    for (const ClipChange& change : changes) push_back(change);
  }

  std::size_t size() const noexcept { return on_heap_ ? heap_.size() : size_; }
  bool empty() const noexcept { return size() == 0; }
  const ClipChange* begin() const noexcept { return on_heap_ ? heap_.data() : in_place_.data(); }
  const ClipChange* end() const noexcept { return begin() + size(); }
  const ClipChange& operator[](std::size_t i) const noexcept { return begin()[i]; }
  // The changes, to be rewritten where they are.
  std::span<ClipChange> writable() noexcept { return {on_heap_ ? heap_.data() : in_place_.data(), size()}; }

  void push_back(const ClipChange& change) {
    if (!on_heap_ && size_ < kInPlace) [[likely]] {
      in_place_[size_++] = change;
      return;
    }
    push_back_on_heap(change);
  }

  bool operator==(const ClipChanges& other) const {
    return size() == other.size() && std::equal(begin(), end(), other.begin());
  }

 private:
  // The rare longer list, out of line so that the common case stays small enough to inline.
  [[gnu::noinline]] void push_back_on_heap(const ClipChange& change) {
    if (!on_heap_) {
      heap_.reserve(2 * kInPlace);
      heap_.assign(in_place_.begin(), in_place_.end());
      on_heap_ = true;
    }
    heap_.push_back(change);
  }

  std::array<ClipChange, kInPlace> in_place_{};
  std::vector<ClipChange> heap_;  // every change, once the list outgrew its place
  std::uint32_t size_ = 0;        // the changes in place
  bool on_heap_ = false;
};

// A change of one chapter property.
struct ChapterChange {
  struct Title {
    std::string title;
    bool operator==(const Title&) const = default;
  };
  struct FromSec {
    double seconds = 0.0;
    bool operator==(const FromSec&) const = default;
  };
  using Kind = std::variant<Title, FromSec>;

  template <class K>
    requires(std::is_same_v<K, Title> || std::is_same_v<K, FromSec>)
  ChapterChange(K kind) : kind(std::move(kind)) {}

  Kind kind;
  bool operator==(const ChapterChange&) const = default;
};

// A change of a track's name, its only kind.
struct TrackChange {
  struct Name {
    std::string name;
    bool operator==(const Name&) const = default;
  };
  using Kind = std::variant<Name>;

  TrackChange(Name kind) : kind(std::move(kind)) {}

  Kind kind;
  bool operator==(const TrackChange&) const = default;
};

// A change of the master gain (a fader position), its only kind.
struct ProjectChange {
  struct MasterGain {
    double gain = 0.0;
    bool operator==(const MasterGain&) const = default;
  };
  using Kind = std::variant<MasterGain>;

  ProjectChange(MasterGain kind) : kind(kind) {}

  Kind kind;
  bool operator==(const ProjectChange&) const = default;
};

class EditCommand;

// The kinds, in their fixed order.
struct InsertClip {
  Clip clip;
  bool operator==(const InsertClip&) const = default;
};
struct UpdateClip {
  Id clip_id = 0;
  ClipChanges changes;
  bool operator==(const UpdateClip&) const = default;
};
struct RemoveClip {
  Id clip_id = 0;
  bool operator==(const RemoveClip&) const = default;
};
struct TrimOverlaps {
  Id clip_id = 0;
  bool operator==(const TrimOverlaps&) const = default;
};
struct CutClip {
  Id clip_id = 0;
  double from_sec = 0.0;
  double to_sec = 0.0;  // negative: no upper bound
  bool operator==(const CutClip&) const = default;
};
struct MoveClipToTrack {
  Id clip_id = 0;
  Id track_id = 0;
  bool operator==(const MoveClipToTrack&) const = default;
};
struct InsertChapter {
  Chapter chapter;
  bool operator==(const InsertChapter&) const = default;
};
struct UpdateChapter {
  Id chapter_id = 0;
  std::vector<ChapterChange> changes;
  bool operator==(const UpdateChapter&) const = default;
};
struct RemoveChapter {
  Id chapter_id = 0;
  bool operator==(const RemoveChapter&) const = default;
};
struct InsertTrack {
  Track track;
  std::size_t index = 0;
  bool operator==(const InsertTrack&) const = default;
};
struct UpdateTrack {
  Id track_id = 0;
  std::vector<TrackChange> changes;
  bool operator==(const UpdateTrack&) const = default;
};
struct RemoveTrack {
  std::size_t index = 0;
  bool operator==(const RemoveTrack&) const = default;
};
struct SwapTracks {
  std::size_t index_a = 0;
  std::size_t index_b = 0;
  bool operator==(const SwapTracks&) const = default;
};
struct UpdateProject {
  std::vector<ProjectChange> changes;
  bool operator==(const UpdateProject&) const = default;
};
struct Batch {
  std::vector<EditCommand> commands;
  bool operator==(const Batch&) const;
};
struct Unrecorded {
  Box<EditCommand> command;
  bool operator==(const Unrecorded&) const;
};
struct Transaction {
  bool commit = false;
  std::string key;
  Box<EditCommand> command;
  bool operator==(const Transaction&) const;
};
struct Nothing {
  bool operator==(const Nothing&) const = default;
};

class EditCommand {
 public:
  using Kind = std::variant<InsertClip, UpdateClip, RemoveClip, TrimOverlaps, CutClip, MoveClipToTrack,
                            InsertChapter, UpdateChapter, RemoveChapter, InsertTrack, UpdateTrack, RemoveTrack,
                            SwapTracks, UpdateProject, Batch, Unrecorded, Transaction, Nothing>;

  // True for the kinds above, and only for them.
  template <class K>
  static constexpr bool is_kind = []<class... Ks>(std::variant<Ks...>*) {
    return (std::is_same_v<K, Ks> || ...);
  }(static_cast<Kind*>(nullptr));

  EditCommand() : kind(Nothing{}) {}
  // Makes the kind K from `args` in place.
  template <class K, class... Args>
  requires is_kind<K>
  explicit EditCommand(std::in_place_type_t<K> in_place, Args&&... args)
      : kind(in_place, std::forward<Args>(args)...) {}
  template <class K>
    requires is_kind<std::remove_cvref_t<K>>
  EditCommand(K&& kind) : kind(std::forward<K>(kind)) {}

  bool is_nothing() const noexcept { return std::holds_alternative<Nothing>(kind); }
  template <class K>
  bool is() const noexcept {
    return std::holds_alternative<K>(kind);
  }

  Kind kind;
  bool operator==(const EditCommand&) const = default;
};

inline bool Batch::operator==(const Batch& other) const { return commands == other.commands; }
inline bool Unrecorded::operator==(const Unrecorded& other) const { return command == other.command; }
inline bool Transaction::operator==(const Transaction& other) const {
  return commit == other.commit && key == other.key && command == other.command;
}

// The text of a command or change as it is written in this header's comments, with each
// number in its shortest exact form and texts quoted. Also serves as the test printer.
std::ostream& operator<<(std::ostream& out, const EditCommand& command);
std::ostream& operator<<(std::ostream& out, const ClipChange& change);
std::ostream& operator<<(std::ostream& out, const ClipChanges& changes);
std::ostream& operator<<(std::ostream& out, const ChapterChange& change);
std::ostream& operator<<(std::ostream& out, const TrackChange& change);
std::ostream& operator<<(std::ostream& out, const ProjectChange& change);
std::ostream& operator<<(std::ostream& out, const AudioRegion& region);
std::ostream& operator<<(std::ostream& out, const Clip& clip);
std::ostream& operator<<(std::ostream& out, const Chapter& chapter);
std::ostream& operator<<(std::ostream& out, const Track& track);
// Each kind on its own prints as the command holding it would.
template <class K>
  requires EditCommand::is_kind<K>
std::ostream& operator<<(std::ostream& out, const K& kind) {
  return out << EditCommand(kind);
}

}  // namespace drune
