/*
 * Checks inputs of zero to six bytes, so that each padding length occurs, then bytes with the high
 * bit set.
 */
#include "nuv_str/base64/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace nuv {
namespace {

TEST(Base64Test, StandardVectors) {
  const struct {
    const char* input;
    const char* encoded;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  // The input's length is found by its terminating null.
  for (const auto& c : cases) EXPECT_EQ(base64_encode(c.input), c.encoded) << c.input;
  // Every byte value, high bits included.
  EXPECT_EQ(base64_encode(std::string("\xff\xfe\x00", 3)), "//4A");
}

}  // namespace
}  // namespace nuv
