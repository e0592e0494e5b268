#pragma once
// The saved fields of the project file, described once per record: each field's key, its
// presence rule, how its value is read, how it is written and how two saved values compare.
// The reader, the writer and the change test all walk these tables, so that a field cannot
// be added, renamed or moved for one of them only. A table's order is the order of the file
// and of the array form of its record.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "corvane/result.h"
#include "corvane/utf8.h"
#include "models/base64.h"
#include "models/data_source.h"
#include "models/json_reader.h"
#include "models/json_writer.h"

namespace drune::saved {

using corvane::Result;

// What the readers of one document share: the pull reader and a buffer for strings with
// escapes.
struct Reading {
  explicit Reading(std::string_view text) noexcept : r(text) {}
  json::Reader r;
  std::string scratch;
};

// What the writers of one document share: the writer, and the keys and map ids that lead to
// the value being written, which the messages name ("clips.7.track_region.to_sec").
class Writing {
 public:
  explicit Writing(json::Layout layout) : w(layout) { path_.reserve(4); }

  json::Writer w;

  void enter(std::string_view key) { path_.push_back({key, 0, false}); }
  void enter(Id id) { path_.push_back({{}, id, true}); }
  void leave() noexcept { path_.pop_back(); }

  std::string where(std::string_view key) const {
    std::string path;
    for (const Step& step : path_) {
      if (step.is_id) {
        path.append(std::to_string(step.id));
      } else {
        path.append(step.key);
      }
      path.push_back('.');
    }
    path.append(key);
    return path;
  }

 private:
  struct Step {
    std::string_view key;
    Id id;
    bool is_id;
  };
  std::vector<Step> path_;
};

// One saved field of `Record`.
template <class Record>
struct Field {
  std::string_view name;
  json::Presence presence;
  Result<void> (*read)(Reading& in, Record& record);
  // Writes the key and the value.
  Result<void> (*write)(Writing& out, std::string_view name, const Record& record);
  // Whether the two records' values would be written alike. Numbers compare by their bits,
  // as their text tells 0.0 from -0.0.
  bool (*same)(const Record& a, const Record& b);
};

// The record's name in messages ("struct Track") and its fields, specialised below.
template <class Record>
struct Saved;

template <class Record>
Result<void> read_record(Reading& in, Record& record) {
  constexpr auto& fields = Saved<Record>::fields;
  return json::read_record(in.r, Saved<Record>::what, fields,
                           [&](std::size_t i) { return fields[i].read(in, record); });
}

template <class Record>
Result<void> write_record(Writing& out, const Record& record) {
  out.w.begin_object();
  for (const auto& field : Saved<Record>::fields) CORVANE_TRY(field.write(out, field.name, record));
  out.w.end_object();
  return {};
}

template <class Record>
bool same_record(const Record& a, const Record& b) {
  for (const auto& field : Saved<Record>::fields) {
    if (!field.same(a, b)) return false;
  }
  return true;
}

// ---- kinds of value ------------------------------------------------------------------------
// Each kind reads a value (Value), writes one under a key, and compares two.

struct U64 {
  using Value = std::uint64_t;
  static Result<Value> read(Reading& in) { return in.r.read_u64(); }
  static Result<void> write(Writing& out, std::string_view key, Value value) {
    out.w.key(key);
    out.w.uint_value(value);
    return {};
  }
  static bool same(Value a, Value b) noexcept { return a == b; }
};

struct I64 {
  using Value = std::int64_t;
  static Result<Value> read(Reading& in) { return in.r.read_i64(); }
  static Result<void> write(Writing& out, std::string_view key, Value value) {
    out.w.key(key);
    out.w.int_value(value);
    return {};
  }
  static bool same(Value a, Value b) noexcept { return a == b; }
};

struct Bool {
  using Value = bool;
  static Result<Value> read(Reading& in) { return in.r.read_bool(); }
  static Result<void> write(Writing& out, std::string_view key, Value value) {
    out.w.key(key);
    out.w.bool_value(value);
    return {};
  }
  static bool same(Value a, Value b) noexcept { return a == b; }
};

// A finite number; NaN and the infinities cannot be saved.
struct F64 {
  using Value = double;
  static Result<Value> read(Reading& in) { return in.r.read_f64(); }
  static Result<void> write(Writing& out, std::string_view key, Value value) {
    out.w.key(key);
    if (out.w.float_value(value)) return {};
    return corvane::fail("cannot save non-finite number in `" + out.where(key) + "`");
  }
  static bool same(Value a, Value b) noexcept {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
  }
};

// UTF-8 text.
struct Text {
  using Value = std::string;
  static Result<Value> read(Reading& in) { return in.r.read_string(); }
  static Result<void> write(Writing& out, std::string_view key, std::string_view value) {
    if (!corvane::is_valid_utf8(value)) {
      return corvane::fail("cannot save text that is not valid UTF-8 in `" + out.where(key) + "`");
    }
    out.w.key(key);
    out.w.string_value(value);
    return {};
  }
  static bool same(std::string_view a, std::string_view b) noexcept { return a == b; }
};

// A source file's path: UTF-8 text with its own messages.
struct PathText {
  using Value = std::string;
  static Result<Value> read(Reading& in) { return in.r.read_string("path string"); }
  static Result<void> write(Writing& out, std::string_view key, std::string_view value) {
    if (!corvane::is_valid_utf8(value)) return corvane::fail("path contains invalid UTF-8 characters");
    out.w.key(key);
    out.w.string_value(value);
    return {};
  }
  static bool same(std::string_view a, std::string_view b) noexcept { return a == b; }
};

// Bytes as a base64 string.
struct Bytes {
  using Value = std::vector<std::uint8_t>;
  static Result<Value> read(Reading& in) {
    // Decoded straight from the document's text when the string has no escapes.
    auto text = in.r.read_string_view(in.scratch);
    if (!text) return corvane::pass_on(text);
    auto bytes = base64::decode(*text);
    if (!bytes) return in.r.fail_here(bytes.error());
    return bytes;
  }
  static Result<void> write(Writing& out, std::string_view key, std::span<const std::uint8_t> value) {
    out.w.key(key);
    out.w.base64_value(value);
    return {};
  }
  static bool same(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) noexcept {
    return std::ranges::equal(a, b);
  }
};

// A strip's plugin slot positions: an array of kSlotsPerStrip ids or nulls.
struct Slots {
  using Value = SlotRefs;
  static Result<Value> read(Reading& in) {
    SlotRefs refs{};
    CORVANE_TRY(json::read_fixed_array(in.r, kSlotsPerStrip, [&](std::size_t i) -> Result<void> {
      auto null = in.r.read_null();
      if (!null) return corvane::pass_on(null);
      if (*null) return {};
      auto id = in.r.read_u64();
      if (!id) return corvane::pass_on(id);
      refs[i] = *id;
      return {};
    }));
    return refs;
  }
  static Result<void> write(Writing& out, std::string_view key, const SlotRefs& refs) {
    out.w.key(key);
    out.w.begin_array();
    for (const SlotRef& ref : refs) {
      if (ref) {
        out.w.uint_value(*ref);
      } else {
        out.w.null_value();
      }
    }
    out.w.end_array();
    return {};
  }
  static bool same(const SlotRefs& a, const SlotRefs& b) noexcept { return a == b; }
};

// A list of ids.
struct Ids {
  using Value = std::vector<Id>;
  static Result<Value> read(Reading& in) {
    std::vector<Id> ids;
    CORVANE_TRY(json::read_sequence(in.r, "a sequence", [&]() -> Result<void> {
      auto id = in.r.read_u64();
      if (!id) return corvane::pass_on(id);
      ids.push_back(*id);
      return {};
    }));
    return ids;
  }
  static Result<void> write(Writing& out, std::string_view key, const std::vector<Id>& ids) {
    out.w.key(key);
    out.w.begin_array();
    for (const Id id : ids) out.w.uint_value(id);
    out.w.end_array();
    return {};
  }
  static bool same(const std::vector<Id>& a, const std::vector<Id>& b) noexcept { return a == b; }
};

// A record of its own table, inside another.
template <class Record>
struct Nested {
  using Value = Record;
  static Result<Value> read(Reading& in) {
    Record record{};
    CORVANE_TRY(read_record(in, record));
    return record;
  }
  static Result<void> write(Writing& out, std::string_view key, const Record& record) {
    out.w.key(key);
    out.enter(key);
    CORVANE_TRY(write_record(out, record));
    out.leave();
    return {};
  }
  static bool same(const Record& a, const Record& b) { return same_record(a, b); }
};

// Records keyed by their ids in quotes; of two equal keys the later entry wins.
template <class Record, class Map = std::map<Id, Record>>
struct MapOf {
  using Value = Map;
  static Result<Value> read(Reading& in) {
    Value records;
    CORVANE_TRY(json::read_u64_map(in.r, "a map", [&](Id key) -> Result<void> {
      Record record;
      CORVANE_TRY(read_record(in, record));
      if (records.empty() || records.rbegin()->first < key) {
        records.emplace_hint(records.end(), key, std::move(record));
      } else {
        records.insert_or_assign(key, std::move(record));
      }
      return {};
    }));
    return records;
  }
  static Result<void> write(Writing& out, std::string_view key, const Value& records) {
    out.w.key(key);
    out.w.begin_object();
    out.enter(key);
    for (const auto& [id, record] : records) {
      out.w.key(id);
      out.enter(id);
      CORVANE_TRY(write_record(out, record));
      out.leave();
    }
    out.leave();
    out.w.end_object();
    return {};
  }
  static bool same(const Value& a, const Value& b) {
    return std::ranges::equal(
        a, b, [](const auto& x, const auto& y) { return x.first == y.first && same_record(x.second, y.second); });
  }
};

// ---- fields --------------------------------------------------------------------------------

namespace detail {

template <class Member, class Record>
Record record_of_member(Member Record::*);

template <auto member>
using RecordOf = decltype(record_of_member(member));

template <auto set, class Record, class Value>
void store(Record& record, Value&& value) {
  if constexpr (std::is_member_object_pointer_v<decltype(set)>) {
    record.*set = std::forward<Value>(value);
  } else {
    (record.*set)(std::forward<Value>(value));
  }
}

}  // namespace detail

inline constexpr json::Presence kRequired = json::Presence::required;
inline constexpr json::Presence kDefaulted = json::Presence::defaulted;

// The field `name` of kind `Kind`, read through `get` (a data member or a const getter) and
// stored through `set` (the same data member, or a setter).
template <class Kind, auto get, auto set = get>
constexpr Field<detail::RecordOf<get>> field(std::string_view name, json::Presence presence = kRequired) {
  using Record = detail::RecordOf<get>;
  return {
      name,
      presence,
      [](Reading& in, Record& record) -> Result<void> {
        auto value = Kind::read(in);
        if (!value) return corvane::pass_on(value);
        detail::store<set>(record, std::move(*value));
        return {};
      },
      [](Writing& out, std::string_view key, const Record& record) {
        return Kind::write(out, key, std::invoke(get, record));
      },
      [](const Record& a, const Record& b) { return Kind::same(std::invoke(get, a), std::invoke(get, b)); },
  };
}

// ---- the records ---------------------------------------------------------------------------

template <>
struct Saved<AudioRegion> {
  static constexpr std::string_view what = "struct AudioRegion";
  static constexpr Field<AudioRegion> fields[] = {
      field<F64, &AudioRegion::from_sec>("from_sec"),
      field<F64, &AudioRegion::to_sec>("to_sec"),
  };
};

template <>
struct Saved<Project> {
  static constexpr std::string_view what = "struct Project";
  static constexpr Field<Project> fields[] = {
      field<F64, &Project::playhead_position_in_seconds, &Project::set_playhead_position_in_seconds>(
          "playhead_position_in_seconds"),
      field<F64, &Project::master_gain, &Project::set_master_gain>("master_gain"),
      field<Slots, &Project::master_plugin_slots, &Project::set_master_plugin_slots>("master_plugin_slots",
                                                                                     kDefaulted),
      field<F64, &Project::pixels_per_second, &Project::set_pixels_per_second>("pixels_per_second"),
  };
};

template <>
struct Saved<Track> {
  static constexpr std::string_view what = "struct Track";
  static constexpr Field<Track> fields[] = {
      field<U64, &Track::id, &Track::set_id>("id"),
      field<Text, &Track::name, &Track::set_name>("name"),
      field<Bool, &Track::is_selected, &Track::set_selected>("is_selected"),
      field<Bool, &Track::is_armed_for_recording, &Track::set_armed_for_recording>("is_armed_for_recording"),
      field<Bool, &Track::is_mute, &Track::set_mute>("is_mute"),
      field<Bool, &Track::is_solo, &Track::set_solo>("is_solo"),
      field<F64, &Track::input_gain, &Track::set_input_gain>("input_gain"),
      field<F64, &Track::output_gain, &Track::set_output_gain>("output_gain"),
      field<Slots, &Track::plugin_slots, &Track::set_plugin_slots>("plugin_slots", kDefaulted),
  };
};

template <>
struct Saved<Clip> {
  static constexpr std::string_view what = "struct Clip";
  static constexpr Field<Clip> fields[] = {
      field<U64, &Clip::id, &Clip::set_id>("id"),
      field<U64, &Clip::track_id, &Clip::set_track_id>("track_id"),
      field<PathText, &Clip::source_audio_id, &Clip::set_source_audio_id>("source_audio_id"),
      field<F64, &Clip::source_audio_duration, &Clip::set_source_audio_duration>("source_audio_duration"),
      field<Nested<AudioRegion>, &Clip::source_region, &Clip::set_source_region>("source_region"),
      field<Nested<AudioRegion>, &Clip::track_region, &Clip::set_track_region>("track_region"),
      field<F64, &Clip::fade_in_duration, &Clip::set_fade_in_duration>("fade_in_duration", kDefaulted),
      field<F64, &Clip::fade_out_duration, &Clip::set_fade_out_duration>("fade_out_duration", kDefaulted),
  };
};

template <>
struct Saved<Chapter> {
  static constexpr std::string_view what = "struct Chapter";
  static constexpr Field<Chapter> fields[] = {
      field<U64, &Chapter::id, &Chapter::set_id>("id"),
      field<Text, &Chapter::title, &Chapter::set_title>("title"),
      field<F64, &Chapter::from_sec, &Chapter::set_from_sec>("from_sec"),
  };
};

template <>
struct Saved<PluginSlot> {
  static constexpr std::string_view what = "struct PluginSlot";
  static constexpr Field<PluginSlot> fields[] = {
      field<U64, &PluginSlot::id, &PluginSlot::set_id>("id"),
      field<Text, &PluginSlot::plugin_description_id, &PluginSlot::set_plugin_description_id>(
          "plugin_description_id"),
      field<Text, &PluginSlot::plugin_name, &PluginSlot::set_plugin_name>("plugin_name"),
      field<Bytes, &PluginSlot::plugin_state, &PluginSlot::set_plugin_state>("plugin_state"),
      field<Bool, &PluginSlot::is_bypassed, &PluginSlot::set_bypassed>("is_bypassed"),
  };
};

// The document; the fields not listed here (the indexes) are never saved.
template <>
struct Saved<DataSource> {
  static constexpr std::string_view what = "struct DataSource";
  static constexpr Field<DataSource> fields[] = {
      field<I64, &DataSource::version>("version", kDefaulted),
      field<Nested<Project>, &DataSource::project>("project"),
      field<MapOf<Track>, &DataSource::tracks>("tracks"),
      field<MapOf<Clip, ClipMap>, &DataSource::clips>("clips"),
      field<MapOf<Chapter>, &DataSource::chapters>("chapters"),
      field<MapOf<PluginSlot>, &DataSource::plugin_slots>("plugin_slots", kDefaulted),
      field<Ids, &DataSource::track_order>("track_order", kDefaulted),
      field<U64, &DataSource::increasing_number>("increasing_number"),
  };
};

}  // namespace drune::saved
