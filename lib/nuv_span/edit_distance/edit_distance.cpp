#include "nuv_span/edit_distance/edit_distance.h"

#include <algorithm>
#include <vector>

#include "nuv_allocator/text/utf8.h"

namespace nuv {

size_t edit_distance(std::string_view a, std::string_view b) {
  // One row over the characters of the text with fewer bytes.
  std::string_view shorter = a.size() <= b.size() ? a : b;
  std::string_view longer = a.size() <= b.size() ? b : a;
  std::vector<char32_t> chars;
  chars.reserve(shorter.size());
  for (size_t i = 0; i < shorter.size();) chars.push_back(utf8::decode(shorter, &i));

  const size_t m = chars.size();
  std::vector<size_t> row(m + 1), next(m + 1);
  for (size_t j = 0; j <= m; ++j) row[j] = j;
  size_t row_number = 0;
  for (size_t i = 0; i < longer.size();) {
    const char32_t c = utf8::decode(longer, &i);
    ++row_number;
    next[0] = row_number;
    for (size_t j = 0; j < m; ++j) {
      next[j + 1] = std::min({row[j] + (c != chars[j] ? 1 : 0), row[j + 1] + 1, next[j] + 1});
    }
    std::swap(row, next);
  }
  return row[m];
}

}  // namespace nuv
