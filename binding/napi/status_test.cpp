/*
 * Checks the status name lookup on selected numbers, including both sides of the table's end, 22
 * and 23, and the largest uint32_t.
 */
#include "binding/napi/status.h"

#include <gtest/gtest.h>

namespace nuv::binding {
namespace {

TEST(StatusName, NamesEveryHostStatusAndUnknownBeyond) {
  const struct {
    uint32_t status;
    std::string_view name;
  } cases[] = {
      {0, "Ok"},
      {1, "InvalidArg"},
      {3, "StringExpected"},
      {7, "BooleanExpected"},
      {8, "ArrayExpected"},
      {10, "PendingException"},
      {11, "Cancelled"},
      {20, "DetachableArraybufferExpected"},
      {22, "NoExternalBuffersAllowed"},
      {23, "Unknown"},
      {0xFFFFFFFFu, "Unknown"},
  };
  // A mismatch doesn't stop the loop; the streamed number identifies the failing row.
  for (const auto& c : cases) EXPECT_EQ(status_name(c.status), c.name) << c.status;
}

}  // namespace
}  // namespace nuv::binding
