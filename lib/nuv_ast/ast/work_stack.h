// The explicit stack of the tree walks that must not recurse (deep copy,
// equality, the bound-names walk, the ECMAScript conversions): the first
// entries live inside the object, so walks over small trees never touch the
// heap; deeper ones spill to a doubling heap buffer.
#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>

namespace nuv::ast {

template <typename T, size_t kInline>
class WorkStack {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                "entries are relocated bytewise");

 public:
  WorkStack() = default;
  WorkStack(const WorkStack&) = delete;
  WorkStack& operator=(const WorkStack&) = delete;
  ~WorkStack() {
    if (data_ != inline_data()) ::operator delete(data_);
  }

  bool empty() const { return size_ == 0; }
  size_t size() const { return size_; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }

  void push(const T& entry) {
    if (size_ == capacity_) [[unlikely]] {
      grow();
    }
    ::new (static_cast<void*>(data_ + size_)) T(entry);
    ++size_;
  }
  // The top entry, removed; the stack must not be empty.
  T pop() { return data_[--size_]; }
  T& back() { return data_[size_ - 1]; }

 private:
  T* inline_data() { return reinterpret_cast<T*>(inline_); }

  void grow() {
    T* bigger = static_cast<T*>(::operator new(2 * capacity_ * sizeof(T)));
    std::memcpy(static_cast<void*>(bigger), data_, size_ * sizeof(T));
    if (data_ != inline_data()) ::operator delete(data_);
    data_ = bigger;
    capacity_ *= 2;
  }

  alignas(T) unsigned char inline_[kInline * sizeof(T)];
  T* data_ = inline_data();
  size_t size_ = 0;
  size_t capacity_ = kInline;
};

}  // namespace nuv::ast
