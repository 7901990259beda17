// A pointer to one value in the arena. Dropping it frees nothing: the value
// lives as long as the arena.
#pragma once

#include <utility>

#include "nuv_allocator/arena/allocator.h"

namespace nuv {

template <typename T>
class ArenaBox {
 public:
  ArenaBox() = delete;
  explicit ArenaBox(T* ptr) : ptr_(ptr) {}

  static ArenaBox new_in(T value, Allocator& allocator) {
    return ArenaBox(allocator.alloc<T>(std::move(value)));
  }

  T* get() const { return ptr_; }
  T& operator*() const { return *ptr_; }
  T* operator->() const { return ptr_; }

 private:
  T* ptr_;
};

}  // namespace nuv
