/*
 * Checks the base64 codec in three ways. A table of inputs covers decode: it must accept padded
 * and unpadded text, and for bad input it must give an exact message naming the bad byte or bad
 * last symbol and its offset from the start of the text. Fixed vectors cover encode. All-byte and
 * random inputs check that encode matches OpenSSL's EVP_EncodeBlock and that decode returns the
 * original bytes, with or without padding.
 */
#include <openssl/evp.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "models/base64.h"

namespace drune::base64 {
namespace {

// Turns a string's characters into the expected bytes, so an empty string gives an empty vector.
std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

TEST(Base64, DecoderTable) {
  const struct {
    const char* input;
    const char* decoded;  // nullptr when an error is expected
    const char* error;
  } cases[] = {
      {"", "", nullptr},
      {"QQ==", "A", nullptr},
      {"QQ", "A", nullptr},
      {"QQ=", "A", nullptr},
      {"QUI", "AB", nullptr},
      {"QUI=", "AB", nullptr},
      {"QUJDRA", "ABCD", nullptr},
      {"QUJDREVGR0g=", "ABCDEFGH", nullptr},
      {"QUJDREVGR0hJ", "ABCDEFGHI", nullptr},
      {"%%%%", nullptr, "Invalid byte 37, offset 0."},
      {"%%%%%", nullptr, "Invalid byte 37, offset 4."},
      {"QQ===", nullptr, "Encoded text cannot have a 6-bit remainder."},
      {"QQ====", nullptr, "Invalid byte 61, offset 2."},
      {"Q===", nullptr, "Invalid byte 61, offset 1."},
      {"=QQQ", nullptr, "Invalid byte 61, offset 0."},
      {"QQ==QQ==", nullptr, "Invalid byte 61, offset 2."},
      {"QR==", nullptr, "Invalid last symbol 82, offset 1."},
      {"QUJDRB", nullptr, "Invalid last symbol 66, offset 5."},
      {"AAAA ", nullptr, "Invalid byte 32, offset 4."},
      {"A", nullptr, "Encoded text cannot have a 6-bit remainder."},
      // Offsets count from the start of the text, also past the first group.
      {"AAAAAAAA%AAAAAAA", nullptr, "Invalid byte 37, offset 8."},
      {"AAAA=AAAAAAA", nullptr, "Invalid byte 61, offset 4."},
      {"AAAAAAAAQR==", nullptr, "Invalid last symbol 82, offset 9."},
      {"AAAAAAAAAA\nA", nullptr, "Invalid byte 10, offset 10."},
  };
  for (const auto& c : cases) {
    const auto result = decode(c.input);
    // A null decoded field selects the error branch, whose message must match exactly, offset
    // included.
    if (c.decoded) {
      ASSERT_TRUE(result.has_value()) << c.input << ": " << result.error();
      EXPECT_EQ(*result, bytes_of(c.decoded)) << c.input;
    } else {
      ASSERT_FALSE(result.has_value()) << c.input;
      EXPECT_EQ(result.error(), c.error) << c.input;
    }
  }
}

TEST(Base64, EncoderMatchesTheStandardVectors) {
  const struct {
    const char* bytes;
    const char* text;
  } cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
  for (const auto& c : cases) EXPECT_EQ(encode(bytes_of(c.bytes)), c.text);
}

TEST(Base64, RoundTripsEveryByteValueAndAgreesWithOpenSsl) {
  // A fixed seed makes the random inputs the same on every run.
  std::mt19937 rng(7);
  std::vector<std::vector<std::uint8_t>> inputs;
  std::vector<std::uint8_t> all(256);
  // One input holds each of the 256 byte values once, so every byte value passes through encode
  // and decode.
  for (int i = 0; i < 256; ++i) all[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  inputs.push_back(all);
  // Lengths 0 through 69 cover each remainder of length modulo 3 many times, so no padding, one
  // '=' and two '=' are all compared.
  for (std::size_t length = 0; length < 70; ++length) {
    std::vector<std::uint8_t> data(length);
    for (auto& b : data) b = static_cast<std::uint8_t>(rng());
    inputs.push_back(data);
  }
  for (const auto& data : inputs) {
    const std::string text = encode(data);
    // The extra byte leaves room for the NUL that EVP_EncodeBlock writes after the text. Its
    // return value is the length without that NUL, which the resize keeps.
    std::string reference(encoded_size(data.size()) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(reference.data()), data.data(),
                                  static_cast<int>(data.size()));
    reference.resize(static_cast<std::size_t>(n));
    EXPECT_EQ(text, reference);
    const auto back = decode(text);
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(*back, data);
    // Without padding too.
    const auto unpadded = decode(text.substr(0, text.find('=')));
    // Text without '=' makes find return npos, so substr keeps the whole text and this decode
    // repeats the padded one.
    ASSERT_TRUE(unpadded.has_value()) << unpadded.error();
    EXPECT_EQ(*unpadded, data);
  }
}

}  // namespace
}  // namespace drune::base64
