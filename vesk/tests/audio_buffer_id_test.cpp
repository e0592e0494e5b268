/*
 * Checks AudioBufferId equality, hashing and debug text. Ids compare as POSIX paths component by
 * component: repeated slashes and "." components drop out except a leading ".", while "..", letter
 * case, backslashes and the root flag still count. The master id alone is matched byte for byte.
 * Ids that compare equal must also hash equally, with the default seed and with 42, so they can
 * key an unordered_map.
 */
#include "buffer/audio_buffer_id.h"

#include <gtest/gtest.h>

#include <unordered_map>

#include "buffer/positions.h"

namespace {

using vesk::AudioBufferId;

TEST(AudioBufferId, ComparesAsPosixPathsComponentByComponent) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"/a/b", "/a/b", true},
      {"/a/b", "/a//b/", true},    // empty components
      {"/a/b", "/a/./b/.", true},  // "." components
      {"/a/b", "//a/b", true},     // the root once or more
      {"a/b", "a/./b//", true},
      {"./a", "./a/", true},
      {"./a", "././a", true},  // only the leading "." is kept
      {"./a", "a", false},     // the leading "." is kept
      {".", "./", true},
      {"/a/b", "a/b", false},    // root flag
      {"/a/../b", "/b", false},  // ".." is kept
      {"/a/../b", "/a/../b/", true},
      {"/A/b", "/a/b", false},        // letter case matters
      {"C:\\a\\b", "C:/a/b", false},  // a backslash is an ordinary character
      {"C:\\a\\b", "C:\\a\\b", true},
      {"", "", true},
      {"", ".", false},
      {"/", "//", true},
      {"/", "", false},
      {"/ä/ß.wav", "/ä//ß.wav", true},
      {"cache:///master", "cache:///master", true},
      {"cache:///master", "cache:/master", false},  // the master id is matched byte for byte
      {"cache:///master", "cache:///master/", false},
      {"cache:/master", "cache:/master/", true},  // other ids follow path rules
  };
  // Each pair is checked in both orders, so equality must be symmetric; hashes are compared only
  // for equal pairs, since unequal ids may still collide.
  for (const auto& c : cases) {
    const AudioBufferId a{c.a}, b{c.b};
    EXPECT_EQ(a == b, c.same) << c.a << " vs " << c.b;
    EXPECT_EQ(b == a, c.same) << c.b << " vs " << c.a;
    if (c.same) {
      EXPECT_EQ(a.hash(), b.hash()) << c.a << " vs " << c.b;
      EXPECT_EQ(a.hash(42), b.hash(42)) << c.a << " vs " << c.b;
    }
  }
}

TEST(AudioBufferId, HashesSpreadAndDependOnTheSeed) {
  // Merging two components into one, dropping the root or changing the seed must each change the
  // hash.
  EXPECT_NE(AudioBufferId("/a/b").hash(), AudioBufferId("/ab").hash());
  EXPECT_NE(AudioBufferId("/a/b").hash(), AudioBufferId("a/b").hash());
  EXPECT_NE(AudioBufferId("/a/b").hash(1), AudioBufferId("/a/b").hash(2));

  // The map uses a hasher seeded with 7, so lookups go through the seeded hash: a path differing
  // only by "//" and "." finds the same entry, a capitalised one finds none.
  std::unordered_map<AudioBufferId, int, vesk::AudioBufferIdHash> cache(8, vesk::AudioBufferIdHash{7});
  cache.emplace(AudioBufferId("/music/take 1.wav"), 1);
  cache.emplace(AudioBufferId::master(), 2);
  EXPECT_EQ(cache.at(AudioBufferId("/music//./take 1.wav")), 1);
  EXPECT_EQ(cache.count(AudioBufferId("/Music/take 1.wav")), 0u);
  EXPECT_EQ(cache.at(AudioBufferId("cache:///master")), 2);
  EXPECT_TRUE(AudioBufferId::master().is_master());
  EXPECT_FALSE(AudioBufferId("cache:/master").is_master());
}

TEST(AudioBufferId, DebugTexts) {
  EXPECT_EQ(AudioBufferId("/a/b.wav").debug_text(), R"(AudioBufferId("/a/b.wav"))");
  EXPECT_EQ(AudioBufferId("C:\\x \"y\"\n\x01").debug_text(), R"(AudioBufferId("C:\\x \"y\"\n\u{1}"))");
  EXPECT_EQ(AudioBufferId("/é's").debug_text(), "AudioBufferId(\"/é's\")");
  const vesk::AudioRegion region{vesk::PositionInSamples(0), vesk::PositionInSamples(44100)};
  EXPECT_EQ(region.debug_text(), "AudioRegion { start: PositionInSamples(0), end: PositionInSamples(44100) }");
  EXPECT_EQ(vesk::PositionInSeconds(1.5).as_f64(), 1.5);
}

}  // namespace
