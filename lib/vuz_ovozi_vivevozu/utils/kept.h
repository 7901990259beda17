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

namespace kept_internal {

template <typename T>
struct Slot {
  T* value = nullptr;
  bool gone = false;
};

template <typename T>
struct Owner {
  Slot<T>* slot;
  explicit Owner(Slot<T>* s) : slot(s) { slot->value = new T(); }
  Owner(const Owner&) = delete;
  Owner& operator=(const Owner&) = delete;
  ~Owner() {
    T* value = slot->value;
    slot->value = nullptr;
    slot->gone = true;
    delete value;
  }
};

template <typename Tag, typename T>
[[gnu::noinline]] T* make_per_thread(Slot<T>& slot) {
  if (slot.gone) return nullptr;
  thread_local Owner<T> owner(&slot);
  return slot.value;
}

}  // namespace kept_internal

// `per_thread` in two steps, for storage that goes back where it came from: the
// slot is a record with no destructor, so it lasts to the thread's very end
// and a holder may keep its address for the storage's return.
template <typename Tag, typename T>
kept_internal::Slot<T>& per_thread_slot() {
  thread_local kept_internal::Slot<T> slot;
  kept_internal::Slot<T>* address = &slot;
  // Opaque to the optimiser, so the address is kept where it was found:
  // otherwise the compiler works it out again (another call) at each use.
  asm("" : "+r"(address));
  return *address;
}
template <typename Tag, typename T>
T* per_thread_in(kept_internal::Slot<T>& slot) {
  if (slot.value != nullptr) [[likely]] return slot.value;
  return kept_internal::make_per_thread<Tag>(slot);
}

// The calling thread's `T` for the use named by `Tag`, made on first use and
// destroyed when the thread ends; null once it is destroyed (a record
// destroyed after it, at the thread's end, frees what it would have handed
// back). The module is loaded at run time, so every thread-local access is
// a call: a thread-local object with a destructor costs two per use (its
// guard and itself), this costs one, a record with no destructor that
// holds the pointer.
template <typename Tag, typename T>
T* per_thread() {
  return per_thread_in<Tag>(per_thread_slot<Tag, T>());
}

template <typename T, size_t kMaxKept = size_t{1} << 16>
class Kept {
 public:
  // The thread's slot is fetched once and held: a `Kept` lives within one
  // pass on one thread.
  Kept() : slot_(per_thread<Kept, std::unique_ptr<T>>()) {
    value_ = slot_ != nullptr && *slot_ != nullptr ? std::move(*slot_) : std::make_unique<T>();
  }
  ~Kept() {
    if (slot_ != nullptr && *slot_ == nullptr && value_->kept_size() <= kMaxKept) {
      *slot_ = std::move(value_);
    }
  }
  Kept(const Kept&) = delete;
  Kept& operator=(const Kept&) = delete;

  T& operator*() { return *value_; }
  T* operator->() { return value_.get(); }

 private:
  std::unique_ptr<T>* slot_;
  std::unique_ptr<T> value_;
};

}  // namespace nuv::vavuv
