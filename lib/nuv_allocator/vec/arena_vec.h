// A growable array whose buffer lives in the arena.
//
// Elements are relocated with memcpy/memmove and never destroyed, so they
// must be trivially copyable and trivially destructible (arena records,
// tagged enum values, pointers). A vector itself is a plain value: copying
// the header aliases the buffer, as a node field holding it does. Growth abandons the old buffer inside the
// arena, or extends it in place when it is the most recent allocation.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <ranges>
#include <type_traits>
#include <utility>

#include "nuv_allocator/arena/allocator.h"

namespace nuv {

namespace vec_detail {
[[noreturn]] void capacity_overflow();
[[noreturn]] void index_past_len();
}  // namespace vec_detail

template <typename T>
class ArenaVec {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                "arena vector elements are relocated bytewise and never destroyed");

 public:
  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;

  // The largest capacity: the buffer's byte size must stay within 32 bits.
  static constexpr uint32_t kMaxCapacity = uint32_t(UINT32_MAX / sizeof(T));

  ArenaVec() = default;
  explicit ArenaVec(Allocator& allocator) : allocator_(&allocator) {}

  static ArenaVec new_in(Allocator& allocator) { return ArenaVec(allocator); }

  static ArenaVec with_capacity_in(size_t capacity, Allocator& allocator) {
    ArenaVec v(allocator);
    if (capacity) v.allocate_exact(capacity);
    return v;
  }

  // Collects a range. A sized range costs one allocation of exactly its size.
  template <typename R>
  static ArenaVec from_iter_in(R&& range, Allocator& allocator) {
    ArenaVec v(allocator);
    if constexpr (std::ranges::sized_range<R>) {
      const size_t n = std::ranges::size(range);
      if (n) v.allocate_exact(n);
    }
    v.extend(std::forward<R>(range));
    return v;
  }

  static ArenaVec from_list_in(std::initializer_list<T> items, Allocator& allocator) {
    return from_iter_in(items, allocator);
  }

  uint32_t len() const { return len_; }
  uint32_t size() const { return len_; }
  uint32_t capacity() const { return cap_; }
  bool empty() const { return len_ == 0; }
  bool is_empty() const { return len_ == 0; }
  Allocator* allocator() const { return allocator_; }

  T* data() { return ptr(); }
  const T* data() const { return ptr(); }
  T* begin() { return ptr(); }
  T* end() { return ptr() + len_; }
  const T* begin() const { return ptr(); }
  const T* end() const { return ptr() + len_; }

  T& operator[](size_t i) { return ptr()[i]; }
  const T& operator[](size_t i) const { return ptr()[i]; }
  T& front() { return ptr()[0]; }
  T& back() { return ptr()[len_ - 1]; }
  const T& front() const { return ptr()[0]; }
  const T& back() const { return ptr()[len_ - 1]; }

  void push(T value) {
    if (len_ == cap_) grow_one();
    ::new (ptr() + len_) T(std::move(value));
    ++len_;
  }
  void push_back(T value) { push(std::move(value)); }

  // Removes and returns the last element; the vector must not be empty.
  T pop() {
    --len_;
    return ptr()[len_];
  }

  void insert(size_t index, T value) {
    if (index > len_) vec_detail::index_past_len();
    if (len_ == cap_) grow_one();
    T* p = ptr();
    std::memmove(static_cast<void*>(p + index + 1), p + index, (len_ - index) * sizeof(T));
    ::new (p + index) T(std::move(value));
    ++len_;
  }

  // Removes the element at `index`, shifting the rest down.
  T remove(size_t index) {
    T* p = ptr();
    T value = p[index];
    std::memmove(static_cast<void*>(p + index), p + index + 1, (len_ - index - 1) * sizeof(T));
    --len_;
    return value;
  }

  void truncate(size_t new_len) {
    if (new_len < len_) len_ = uint32_t(new_len);
  }
  void clear() { len_ = 0; }

  void reserve(size_t additional) {
    if (cap_ - len_ < additional) grow_amortized(len_, additional);
  }

  // Appends every item. When full before an item, reserves for the range's
  // remaining size plus one, so a sized range costs at most one growth.
  template <typename R>
  void extend(R&& range) {
    if constexpr (std::ranges::contiguous_range<R> && std::ranges::sized_range<R> &&
                  std::is_same_v<std::remove_cv_t<std::ranges::range_value_t<R>>, T>) {
      // Contiguous items of the element type are copied as one block. The
      // capacity comes out as the item-by-item path would leave it, and a
      // range inside this vector stays readable across the growth, since
      // the arena never reuses an abandoned buffer.
      const size_t n = std::ranges::size(range);
      if (n == 0) return;
      const T* from = std::ranges::data(range);
      reserve(n);
      std::memcpy(static_cast<void*>(ptr() + len_), from, n * sizeof(T));
      len_ += uint32_t(n);
      return;
    }
    auto it = std::ranges::begin(range);
    auto last = std::ranges::end(range);
    size_t remaining = 0;
    constexpr bool kSized = std::ranges::sized_range<R>;
    if constexpr (kSized) remaining = std::ranges::size(range);
    for (; it != last; ++it) {
      if (len_ == cap_) {
        // Lower size estimate of what is left after this item, plus one.
        size_t want = 1;
        if constexpr (kSized) want = remaining;
        reserve(want);
      }
      ::new (ptr() + len_) T(*it);
      ++len_;
      if constexpr (kSized) --remaining;
    }
  }

  // Replaces elements [start, end) by the items of `replacement`.
  template <typename R>
  void splice(size_t start, size_t end, R&& replacement);

 private:
  T* ptr() const { return reinterpret_cast<T*>(ptr_); }

  void allocate_exact(size_t capacity) {
    if (capacity > kMaxCapacity) vec_detail::capacity_overflow();
    ptr_ = static_cast<T*>(allocator_->alloc_layout(capacity * sizeof(T), alignof(T)));
    cap_ = uint32_t(capacity);
  }

  void set_capacity(size_t new_cap) {
    if (cap_ == 0) {
      ptr_ = static_cast<T*>(allocator_->alloc_layout(new_cap * sizeof(T), alignof(T)));
    } else {
      ptr_ = static_cast<T*>(allocator_->grow(ptr_, alignof(T), size_t(cap_) * sizeof(T),
                                              alignof(T), new_cap * sizeof(T)));
    }
    cap_ = uint32_t(new_cap);
  }

  // `push` on a full vector: doubles, starting at 1.
  void grow_one() {
    const size_t new_cap = len_ == 0 ? 1 : 2 * size_t(len_);
    if (new_cap > kMaxCapacity) vec_detail::capacity_overflow();
    set_capacity(new_cap);
  }

  void grow_amortized(size_t length, size_t additional) {
    if (additional > SIZE_MAX - length) vec_detail::capacity_overflow();
    const size_t required = length + additional;
    const size_t new_cap = std::max(2 * size_t(cap_), required);
    if (new_cap > kMaxCapacity) vec_detail::capacity_overflow();
    set_capacity(new_cap);
  }

  T* ptr_ = reinterpret_cast<T*>(alignof(T));
  uint32_t len_ = 0;
  uint32_t cap_ = 0;
  Allocator* allocator_ = nullptr;
};

template <typename T>
template <typename R>
void ArenaVec<T>::splice(size_t start, size_t end, R&& replacement) {
  // The range is dropped; the tail [end, tail_end) stays where it is while
  // the hole is filled.
  size_t tail_start = end;
  const size_t tail_len = len_ - end;
  size_t write = start;
  auto it = std::ranges::begin(replacement);
  auto last = std::ranges::end(replacement);

  auto move_tail = [&](size_t new_tail_start) {
    T* p = ptr();
    std::memmove(static_cast<void*>(p + new_tail_start), p + tail_start, tail_len * sizeof(T));
    tail_start = new_tail_start;
  };
  auto fill = [&] {
    while (write < tail_start && it != last) {
      ::new (ptr() + write) T(*it);
      ++write;
      ++it;
    }
  };

  fill();
  if (it != last) {
    size_t lower = 0;
    if constexpr (std::ranges::sized_range<R>) {
      lower = std::ranges::size(replacement) - (write - start);
    }
    if (lower) {
      len_ = uint32_t(tail_start + tail_len);
      reserve(lower);
      move_tail(tail_start + lower);
      fill();
    }
    if (it != last) {
      ArenaVec<T> rest(*allocator_);
      for (; it != last; ++it) rest.push(*it);
      len_ = uint32_t(tail_start + tail_len);
      reserve(rest.len());
      move_tail(tail_start + rest.len());
      std::memcpy(static_cast<void*>(ptr() + write), rest.data(), rest.len() * sizeof(T));
      write += rest.len();
    }
  }
  move_tail(write);
  len_ = uint32_t(write + tail_len);
}

}  // namespace nuv
