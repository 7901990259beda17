// Per-thread storage that a pass keeps from one function to the next, so
// that the functions of a call (and of the calls after it) do not grow their
// tables from nothing.
//
//   Kept<Tables> kept;          // takes the thread's tables, or fresh ones
//   Tables& t = *kept;          // the caller resets what it reads
//   ...                         // on scope exit the tables go back
//
// A use nested inside another (a pass run for a nested function while the
// outer one is in progress) finds the storage taken and starts from empty
// tables of its own, so the two never share. Storage whose `kept_size()`
// grew past `kMaxKept` entries is freed instead of kept, so that one huge
// function does not pin its memory.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>

namespace nuv::vavuv {

template <typename T, size_t kMaxKept = size_t{1} << 16>
class Kept {
 public:
  Kept() {
    std::unique_ptr<T>& slot = slot_();
    value_ = slot != nullptr ? std::move(slot) : std::make_unique<T>();
  }
  ~Kept() {
    std::unique_ptr<T>& slot = slot_();
    if (slot == nullptr && value_->kept_size() <= kMaxKept) slot = std::move(value_);
  }
  Kept(const Kept&) = delete;
  Kept& operator=(const Kept&) = delete;

  T& operator*() { return *value_; }
  T* operator->() { return value_.get(); }

 private:
  static std::unique_ptr<T>& slot_() {
    thread_local std::unique_ptr<T> slot;
    return slot;
  }
  std::unique_ptr<T> value_;
};

}  // namespace nuv::vavuv
