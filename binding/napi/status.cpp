/*
 * Maps a Node-API status number to its name through a constant table indexed by that number.
 */
#include "binding/napi/status.h"

#include <array>

namespace nuv::binding {

std::string_view status_name(uint32_t status) {
  // Position is the status number, so inserting or reordering an entry renames those after it.
  static constexpr std::array<std::string_view, 23> kNames = {
      "Ok",
      "InvalidArg",
      "ObjectExpected",
      "StringExpected",
      "NameExpected",
      "FunctionExpected",
      "NumberExpected",
      "BooleanExpected",
      "ArrayExpected",
      "GenericFailure",
      "PendingException",
      "Cancelled",
      "EscapeCalledTwice",
      "HandleScopeMismatch",
      "CallbackScopeMismatch",
      "QueueFull",
      "Closing",
      "BigintExpected",
      "DateExpected",
      "ArrayBufferExpected",
      "DetachableArraybufferExpected",
      "WouldDeadlock",
      "NoExternalBuffersAllowed",
  };
  // 22 reads the last entry; 23 fails the bound.
  return status < kNames.size() ? kNames[status] : std::string_view("Unknown");
}

}  // namespace nuv::binding
