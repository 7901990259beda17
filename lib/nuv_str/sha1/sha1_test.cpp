#include "nuv_str/sha1/sha1.h"

#include <gtest/gtest.h>

#include <string>

#include "nuv_str/base64/base64.h"

namespace nuv {
namespace {

std::string hex(const Sha1Digest& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (uint8_t byte : digest) {
    out += kDigits[byte >> 4];
    out += kDigits[byte & 15];
  }
  return out;
}

// "abcd...", cycling through the alphabet.
std::string letters(size_t n) {
  std::string text;
  for (size_t i = 0; i < n; ++i) text += char('a' + i % 26);
  return text;
}

TEST(Sha1Test, StandardVectors) {
  EXPECT_EQ(hex(sha1("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(hex(sha1("")), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(hex(sha1("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
            "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
  EXPECT_EQ(hex(sha1(std::string(1000000, 'a'))), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

// Lengths around the padding boundaries: the length field fits the last
// block up to 55 bytes, needs a second block from 56, and 64 is one whole
// block plus a padding block. The digests are Python's `hashlib.sha1`.
TEST(Sha1Test, PaddingBoundaries) {
  const struct {
    size_t length;
    const char* digest;
  } cases[] = {
      {55, "a617d006d1ca12671785098a19a87fe58443bde9"},
      {56, "4ad5bb7ae3c4024768d364b77c52128ea3cffebe"},
      {63, "fc8a5ab77259625085ead3ec96515b3b8d933fad"},
      {64, "93249d4c2f8903ebf41ac358473148ae6ddd7042"},
      {65, "cf2a63cc308225cf07b498d2309a01dd0df52f67"},
  };
  for (const auto& c : cases) EXPECT_EQ(hex(sha1(letters(c.length))), c.digest) << c.length;
}

// The digest as the encoded text that signature keys use.
TEST(Sha1Test, EncodedDigests) {
  auto key = [](std::string_view text) {
    const Sha1Digest digest = sha1(text);
    return base64_encode(std::string_view(reinterpret_cast<const char*>(digest.data()), 20));
  };
  EXPECT_EQ(key("abc"), "qZk+NkcGgWq6PiVxeFDCbJzQ2J0=");
  EXPECT_EQ(key(""), "2jmj7l5rSw0yVb/vlWAYkK/YBwk=");
}

}  // namespace
}  // namespace nuv
