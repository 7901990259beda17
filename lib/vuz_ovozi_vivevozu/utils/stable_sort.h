// A stable sort for the short lists most passes sort: an insertion sort up
// to 16 items, which needs no buffer (the library's stable sort asks for one
// whatever the length), and the library's sort past that.
#pragma once

#include <algorithm>
#include <cstddef>

namespace nuv::vavuv {

template <typename List, typename Less>
void stable_sort_short(List& list, Less less) {
  if (list.size() <= 16) {
    for (size_t i = 1; i < list.size(); ++i) {
      const auto moving = list[i];
      size_t j = i;
      for (; j > 0 && less(moving, list[j - 1]); --j) list[j] = list[j - 1];
      list[j] = moving;
    }
    return;
  }
  std::stable_sort(list.begin(), list.end(), less);
}

}  // namespace nuv::vavuv
