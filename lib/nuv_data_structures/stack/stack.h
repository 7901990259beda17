// A contiguous typed stack on the system heap, for the traversal's and the
// transforms' per-call state (scope ids, state records).
//
// An empty stack owns no buffer; the first push allocates 4 slots and later
// growth doubles. Push and pop are one compare and one pointer step, inlined
// at the call site; only allocation and growth are out of line. Entries are
// relocated bytewise when the buffer grows, hence trivially copyable.
#pragma once

#include <cstddef>
#include <new>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>

#include "nuv_data_structures/stack/common.h"

namespace nuv {

template <typename T>
class Stack {
  static_assert(std::is_trivially_copyable_v<T>,
                "stack entries are relocated bytewise and never destroyed");
  static_assert(alignof(T) <= alignof(std::max_align_t), "over-aligned stack entry");

 public:
  using value_type = T;

  static constexpr size_t MAX_CAPACITY = stack_detail::max_capacity(sizeof(T));

  Stack() = default;
  static Stack new_() { return Stack(); }

  ~Stack() { stack_detail::deallocate(start_); }

  Stack(const Stack&) = delete;
  Stack& operator=(const Stack&) = delete;
  Stack(Stack&& other) noexcept
      : cursor_(std::exchange(other.cursor_, nullptr)),
        start_(std::exchange(other.start_, nullptr)),
        end_(std::exchange(other.end_, nullptr)) {}
  Stack& operator=(Stack&& other) noexcept {
    if (this != &other) {
      stack_detail::deallocate(start_);
      cursor_ = std::exchange(other.cursor_, nullptr);
      start_ = std::exchange(other.start_, nullptr);
      end_ = std::exchange(other.end_, nullptr);
    }
    return *this;
  }

  void push(const T& entry) {
    if (cursor_ != end_) [[likely]] {
      ::new (static_cast<void*>(cursor_)) T(entry);
      ++cursor_;
    } else {
      push_slow(entry);
    }
  }

  // The top entry, removed; none when the stack is empty.
  std::optional<T> pop() {
    if (cursor_ == start_) return std::nullopt;
    --cursor_;
    return *cursor_;
  }

  // The top entry, or null when the stack is empty.
  const T* last() const { return cursor_ == start_ ? nullptr : cursor_ - 1; }
  T* last_mut() { return cursor_ == start_ ? nullptr : cursor_ - 1; }

  bool is_empty() const { return cursor_ == start_; }
  size_t len() const { return size_t(cursor_ - start_); }
  size_t capacity() const { return size_t(end_ - start_); }

  // The entries, bottom first.
  std::span<const T> as_slice() const { return {start_, len()}; }
  std::span<T> as_mut_slice() { return {start_, len()}; }
  const T* begin() const { return start_; }
  const T* end() const { return cursor_; }

 private:
  [[gnu::noinline, gnu::cold]] void push_slow(const T& entry) {
    // Copy first: `entry` may refer into the buffer that is about to move.
    const T copy = entry;
    if (start_ == end_) {
      start_ = static_cast<T*>(stack_detail::allocate(4 * sizeof(T), alignof(T)));
      end_ = start_ + 4;
      cursor_ = start_;
    } else {
      const size_t old_bytes = size_t(end_ - start_) * sizeof(T);
      const stack_detail::Grown grown =
          stack_detail::grow(start_, old_bytes, sizeof(T), alignof(T));
      start_ = reinterpret_cast<T*>(grown.start);
      end_ = reinterpret_cast<T*>(grown.end);
      cursor_ = reinterpret_cast<T*>(grown.start + old_bytes);
    }
    ::new (static_cast<void*>(cursor_)) T(copy);
    ++cursor_;
  }

  T* cursor_ = nullptr;  // one past the top entry
  T* start_ = nullptr;   // first slot
  T* end_ = nullptr;     // one past the last slot
};

}  // namespace nuv
