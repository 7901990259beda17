// Internal invariant failures.
//
// A broken invariant of the system (arena exhaustion, a container limit, a
// stack popped past its bottom, an id space used up) is never a diagnostic:
// it ends the current call. It is raised as an `InternalError` exception
// carrying its fixed text, so that the Node-API boundary can turn it into a
// thrown JavaScript `Error` and the host process survives.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace nuv {

class InternalError final : public std::exception {
 public:
  explicit InternalError(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }
  std::string_view message() const noexcept { return message_; }

 private:
  std::string message_;
};

// Raises an `InternalError` with `message`. Out of line and cold so that the
// checks below cost one predicted branch at their call sites.
[[noreturn]] void internal_error(std::string_view message);

// The fixed text of a failed `unwrap` of a missing value.
inline constexpr std::string_view kUnwrapNone =
    "called `Option::unwrap()` on a `None` value";
inline constexpr std::string_view kUnreachable = "internal error: entered unreachable code";

}  // namespace nuv

// Checks an invariant; on failure raises an internal error with `message`.
#define NUV_CHECK(condition, message)                 \
  do {                                                \
    if (!(condition)) [[unlikely]] {                  \
      ::nuv::internal_error(message);                 \
    }                                                 \
  } while (false)

#define NUV_UNREACHABLE() ::nuv::internal_error(::nuv::kUnreachable)
