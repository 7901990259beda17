#include "nuv_diagnostics/placeholder/placeholder.h"

namespace nuv {

std::string fill_placeholders(std::string_view pattern, std::span<const std::string_view> args) {
  std::string out;
  out.reserve(pattern.size() + 16);
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '{' && i + 2 < pattern.size() && pattern[i + 2] == '}' &&
        pattern[i + 1] >= '0' && pattern[i + 1] <= '9') {
      const size_t n = size_t(pattern[i + 1] - '0');
      if (n < args.size()) {
        out.append(args[n]);
        i += 2;
        continue;
      }
    }
    out.push_back(pattern[i]);
  }
  return out;
}

}  // namespace nuv
