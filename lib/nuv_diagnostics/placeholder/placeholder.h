// The one placeholder syntax of every message table: `{0}` .. `{9}` stand for
// the argument of that number, so a text may use an argument twice or in any
// order, and the message, help and details of one diagnostic fill from the
// same argument list.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace nuv {

// `pattern` with each `{n}` replaced by `args[n]`. Inserted texts are not
// scanned again; a `{n}` without an argument, and every other brace, stays
// as written.
std::string fill_placeholders(std::string_view pattern, std::span<const std::string_view> args);
inline std::string fill_placeholders(std::string_view pattern,
                                     std::initializer_list<std::string_view> args) {
  return fill_placeholders(pattern, std::span<const std::string_view>(args.begin(), args.size()));
}

}  // namespace nuv
