// A contiguous typed stack that is never empty: it is created with its
// initial entry, and popping that entry is an internal error.
//
// `cursor` points at the top entry itself, so reading the top is a plain
// load with no emptiness check (the traversal reads its parent on every
// step). Created with room for 4 entries; growth doubles.
#pragma once

#include <cstddef>
#include <new>
#include <span>
#include <type_traits>
#include <utility>

#include "nuv_data_structures/stack/common.h"

namespace nuv {

template <typename T>
class NonEmptyStack {
  static_assert(std::is_trivially_copyable_v<T>,
                "stack entries are relocated bytewise and never destroyed");
  static_assert(alignof(T) <= alignof(std::max_align_t), "over-aligned stack entry");

 public:
  using value_type = T;

  static constexpr size_t MAX_CAPACITY = stack_detail::max_capacity(sizeof(T));

  explicit NonEmptyStack(const T& initial) {
    start_ = static_cast<T*>(stack_detail::allocate(4 * sizeof(T), alignof(T)));
    end_ = start_ + 4;
    cursor_ = start_;
    ::new (static_cast<void*>(cursor_)) T(initial);
  }
  static NonEmptyStack new_(const T& initial) { return NonEmptyStack(initial); }
  // The same with room for `capacity` entries (at least one) from the start.
  NonEmptyStack(const T& initial, size_t capacity) {
    if (capacity == 0) capacity = 1;
    if (capacity > MAX_CAPACITY) capacity = MAX_CAPACITY;
    start_ = static_cast<T*>(stack_detail::allocate(capacity * sizeof(T), alignof(T)));
    end_ = start_ + capacity;
    cursor_ = start_;
    ::new (static_cast<void*>(cursor_)) T(initial);
  }

  ~NonEmptyStack() { stack_detail::deallocate(start_); }

  // A moved-from stack owns nothing; it may only be destroyed or assigned.
  NonEmptyStack(const NonEmptyStack&) = delete;
  NonEmptyStack& operator=(const NonEmptyStack&) = delete;
  NonEmptyStack(NonEmptyStack&& other) noexcept
      : cursor_(std::exchange(other.cursor_, nullptr)),
        start_(std::exchange(other.start_, nullptr)),
        end_(std::exchange(other.end_, nullptr)) {}
  NonEmptyStack& operator=(NonEmptyStack&& other) noexcept {
    if (this != &other) {
      stack_detail::deallocate(start_);
      cursor_ = std::exchange(other.cursor_, nullptr);
      start_ = std::exchange(other.start_, nullptr);
      end_ = std::exchange(other.end_, nullptr);
    }
    return *this;
  }

  void push(const T& entry) {
    T* next = cursor_ + 1;
    if (next != end_) [[likely]] {
      ::new (static_cast<void*>(next)) T(entry);
      cursor_ = next;
    } else {
      push_slow(entry);
    }
  }

  // The top entry, removed. The initial entry cannot be popped.
  T pop() {
    if (cursor_ == start_) [[unlikely]]
      stack_detail::cannot_pop_all_entries();
    const T top = *cursor_;
    --cursor_;
    return top;
  }

  const T& last() const { return *cursor_; }
  T& last_mut() { return *cursor_; }

  size_t len() const { return size_t(cursor_ - start_) + 1; }
  size_t capacity() const { return size_t(end_ - start_); }

  // The entries, bottom (the initial entry) first.
  std::span<const T> as_slice() const { return {start_, len()}; }
  std::span<T> as_mut_slice() { return {start_, len()}; }
  const T* begin() const { return start_; }
  const T* end() const { return cursor_ + 1; }

 private:
  [[gnu::noinline, gnu::cold]] void push_slow(const T& entry) {
    // Copy first: `entry` may refer into the buffer that is about to move.
    const T copy = entry;
    const size_t old_bytes = size_t(end_ - start_) * sizeof(T);
    const stack_detail::Grown grown = stack_detail::grow(start_, old_bytes, sizeof(T), alignof(T));
    start_ = reinterpret_cast<T*>(grown.start);
    end_ = reinterpret_cast<T*>(grown.end);
    cursor_ = reinterpret_cast<T*>(grown.start + old_bytes);
    ::new (static_cast<void*>(cursor_)) T(copy);
  }

  T* cursor_ = nullptr;  // the top entry
  T* start_ = nullptr;   // first slot
  T* end_ = nullptr;     // one past the last slot
};

}  // namespace nuv
