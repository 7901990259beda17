// Node-API statuses by number, and the error of an option reader or of a
// Node-API call. Plain data: the entry points raise it, and the names are
// tested without a host.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace nuv::binding {

// Node-API status numbers the binding names or raises itself.
enum class NapiStatus : uint32_t {
  Ok = 0,
  InvalidArg = 1,
  ObjectExpected = 2,
  StringExpected = 3,
  BooleanExpected = 7,
  ArrayExpected = 8,
  GenericFailure = 9,
  PendingException = 10,
  Cancelled = 11,
};

// The failure of an option reader or of a Node-API call. Thrown to JavaScript
// as an `Error` whose message is `message` and whose `code` is the status
// name.
struct ConversionError {
  uint32_t status = uint32_t(NapiStatus::GenericFailure);
  std::string message;

  ConversionError() = default;
  ConversionError(uint32_t status_, std::string message_)
      : status(status_), message(std::move(message_)) {}
  ConversionError(NapiStatus status_, std::string message_)
      : status(uint32_t(status_)), message(std::move(message_)) {}
};

// "Ok", "InvalidArg", ... for the statuses 0 to 22; "Unknown" from 23 on.
std::string_view status_name(uint32_t status);

}  // namespace nuv::binding
