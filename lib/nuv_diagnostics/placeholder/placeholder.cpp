/*
 * Fills numbered placeholders in one left-to-right pass into a separate string.
 */
#include "nuv_diagnostics/placeholder/placeholder.h"

namespace nuv {

std::string fill_placeholders(std::string_view pattern, std::span<const std::string_view> args) {
  std::string out;
  out.reserve(pattern.size() + 16);
  for (size_t i = 0; i < pattern.size(); ++i) {
    const int n = placeholder_at(pattern, i);
    if (n >= 0 && size_t(n) < args.size()) {
      out.append(args[size_t(n)]);
      // With the loop's own `++i` this passes the three bytes of `{n}`.
      i += 2;
      continue;
    }
    out.push_back(pattern[i]);
  }
  return out;
}

CowStr fill_text(std::string_view pattern, std::span<const std::string_view> args) {
  // A `{3}` given one argument still yields an owned string, though unchanged.
  if (placeholder_set(pattern) == 0) return CowStr(pattern);
  return CowStr(fill_placeholders(pattern, args));
}

}  // namespace nuv
