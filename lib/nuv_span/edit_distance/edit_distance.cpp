#include "nuv_span/edit_distance/edit_distance.h"

#include <algorithm>
#include <array>
#include <string>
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

namespace {

// Limits up to this use the fixed band below; larger ones take the full
// table.
constexpr size_t kMaxBandLimit = 8;

std::string to_utf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  char bytes[4];
  for (const char32_t c : text) out.append(bytes, utf8::encode(c, bytes));
  return out;
}

}  // namespace

size_t bounded_edit_distance(std::u32string_view a, std::u32string_view b, size_t limit) {
  const size_t too_far = limit + 1;
  const size_t n = a.size();
  const size_t m = b.size();
  if ((n > m ? n - m : m - n) > limit) return too_far;
  if (limit > kMaxBandLimit) return std::min(edit_distance(to_utf8(a), to_utf8(b)), too_far);
  const size_t band = 2 * limit + 1;
  // Row i keeps the columns j = i - limit + o for o in [0, band).
  std::array<size_t, 2 * kMaxBandLimit + 1> previous;
  std::array<size_t, 2 * kMaxBandLimit + 1> current;
  for (size_t o = 0; o < band; ++o) {
    const ptrdiff_t j = ptrdiff_t(o) - ptrdiff_t(limit);
    previous[o] = j < 0 || size_t(j) > m ? too_far : std::min(size_t(j), too_far);
  }
  for (size_t i = 1; i <= n; ++i) {
    size_t row_min = too_far;
    for (size_t o = 0; o < band; ++o) {
      const ptrdiff_t j = ptrdiff_t(i) - ptrdiff_t(limit) + ptrdiff_t(o);
      size_t value = too_far;
      if (j == 0) {
        value = std::min(i, too_far);
      } else if (j > 0 && size_t(j) <= m) {
        value = previous[o] + (a[i - 1] != b[size_t(j) - 1] ? 1 : 0);
        if (o + 1 < band) value = std::min(value, previous[o + 1] + 1);
        if (o > 0) value = std::min(value, current[o - 1] + 1);
        value = std::min(value, too_far);
      }
      current[o] = value;
      row_min = std::min(row_min, value);
    }
    if (row_min >= too_far) return too_far;
    previous = current;
  }
  // Column m of row n sits at o = m - n + limit.
  return previous[m + limit - n];
}

}  // namespace nuv
