// Dense tables, sets and lists that the reactive passes and code generation
// keep per thread from one function to the next (with `Kept`, for whole
// tables of a pass).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "vuz_ovozi_vivevozu/utils/kept.h"

namespace nuv::vavuv {

// A table indexed by a dense id (declaration, block, ...), every entry `T{}`
// until written. The storage comes from the thread's free list on the first
// write and goes back on destruction with the written entries reset, so the
// functions of a call reuse it instead of growing hash tables, and a table
// costs what is written in it, not the range of its ids. Tables alive at
// once (a nested function's) each hold their own.
template <typename T>
class DenseTable {
 public:
  DenseTable() = default;
  DenseTable(const DenseTable&) = delete;
  DenseTable& operator=(const DenseTable&) = delete;
  DenseTable(DenseTable&& other) noexcept : s_(std::move(other.s_)) { other.s_ = Storage{}; }
  DenseTable& operator=(DenseTable&& other) noexcept {
    if (this != &other) {
      release();
      s_ = std::move(other.s_);
      other.s_ = Storage{};
    }
    return *this;
  }
  ~DenseTable() { release(); }

  // The entry, or null when it was never written.
  const T* find(uint32_t index) const {
    return index < s_.values.size() ? &s_.values[index] : nullptr;
  }
  T* find(uint32_t index) { return index < s_.values.size() ? &s_.values[index] : nullptr; }
  // The entry, to write.
  T& at(uint32_t index) {
    if (s_.values.capacity() == 0) acquire();
    if (index >= s_.values.size()) s_.values.resize(size_t{index} + 1);
    s_.touched.push_back(index);
    return s_.values[index];
  }

 private:
  // Past this (2 MB) the storage is freed rather than kept, and at most
  // this many tables of one type are kept: a thread pins little memory
  // after a huge function.
  static constexpr size_t kKeptEntries = (size_t{2} << 20) / sizeof(T);
  static constexpr size_t kKeptTables = 8;
  struct Storage;
  using Home = kept_internal::Slot<std::vector<Storage>>;
  struct Storage {
    std::vector<T> values{};
    std::vector<uint32_t> touched{};
    // The thread's free list the storage goes back to, found when it was
    // taken, so that giving it back needs no second lookup.
    Home* home = nullptr;
  };
  void acquire() {
    Home& home = per_thread_slot<DenseTable, std::vector<Storage>>();
    std::vector<Storage>* list = per_thread_in<DenseTable>(home);
    if (list != nullptr && !list->empty()) {
      s_ = std::move(list->back());
      list->pop_back();
    }
    s_.home = &home;
  }
  void release() {
    if (s_.values.capacity() == 0) return;
    for (uint32_t index : s_.touched) s_.values[index] = T{};
    s_.touched.clear();
    // Every write takes storage first, so the home is known.
    Home& home =
        s_.home != nullptr ? *s_.home : per_thread_slot<DenseTable, std::vector<Storage>>();
    std::vector<Storage>* list = per_thread_in<DenseTable>(home);
    if (list != nullptr && list->size() < kKeptTables && s_.values.capacity() <= kKeptEntries) {
      list->push_back(std::move(s_));
    }
    s_ = Storage{};
  }
  Storage s_{};
};

// A set of dense ids (an id's `index()`): what a hash set of ids does for a
// pass, without hashing or allocating per function. An entry is a member
// when it holds the set's stamp; the storage goes back to the thread's free
// list as it is, and the next set to take it uses a new stamp, so neither
// side walks the entries to clear them.
class DenseIdSet {
 public:
  DenseIdSet() = default;
  DenseIdSet(const DenseIdSet&) = delete;
  DenseIdSet& operator=(const DenseIdSet&) = delete;
  DenseIdSet(DenseIdSet&& other) noexcept : s_(std::move(other.s_)), size_(other.size_) {
    other.s_ = Storage{};
    other.size_ = 0;
  }
  DenseIdSet& operator=(DenseIdSet&& other) noexcept {
    if (this != &other) {
      release();
      s_ = std::move(other.s_);
      size_ = other.size_;
      other.s_ = Storage{};
      other.size_ = 0;
    }
    return *this;
  }
  ~DenseIdSet() { release(); }

  bool contains(uint32_t index) const {
    return index < s_.stamps.size() && s_.stamps[index] == s_.stamp;
  }
  // Whether `index` was new.
  bool insert(uint32_t index) {
    if (contains(index)) return false;
    if (index >= s_.stamps.size()) [[unlikely]] grow(index);
    s_.stamps[index] = s_.stamp;
    ++size_;
    return true;
  }
  // Whether `index` was there.
  bool erase(uint32_t index) {
    if (!contains(index)) return false;
    s_.stamps[index] = 0;
    --size_;
    return true;
  }
  bool empty() const { return size_ == 0; }
  size_t size() const { return size_; }

 private:
  // Past this (2 MB) the storage is freed rather than kept, and at most
  // this many sets are kept: a thread pins little memory after a huge
  // function.
  static constexpr size_t kKeptEntries = (size_t{2} << 20) / sizeof(uint32_t);
  static constexpr size_t kKeptSets = 8;
  struct Storage;
  using Home = kept_internal::Slot<std::vector<Storage>>;
  struct Storage {
    std::vector<uint32_t> stamps{};  // 0 is never a stamp
    uint32_t stamp = 1;
    // The thread's free list the storage goes back to, found when it was
    // taken, so that giving it back needs no second lookup.
    Home* home = nullptr;
  };
  [[gnu::noinline]] void grow(uint32_t index) {
    if (s_.stamps.capacity() == 0) acquire();
    if (index >= s_.stamps.size()) {
      s_.stamps.resize(std::max(size_t{index} + 1, s_.stamps.capacity()), 0);
    }
  }
  // Takes kept storage under a stamp no entry holds yet.
  void acquire() {
    Home& home = per_thread_slot<DenseIdSet, std::vector<Storage>>();
    s_.home = &home;
    std::vector<Storage>* list = per_thread_in<DenseIdSet>(home);
    if (list == nullptr || list->empty()) return;
    Storage kept = std::move(list->back());
    list->pop_back();
    if (++kept.stamp == 0) {
      std::fill(kept.stamps.begin(), kept.stamps.end(), 0);
      kept.stamp = 1;
    }
    kept.home = &home;
    s_ = std::move(kept);
  }
  void release() {
    if (s_.stamps.capacity() == 0) return;
    // Every insertion takes storage first, so the home is known.
    Home& home =
        s_.home != nullptr ? *s_.home : per_thread_slot<DenseIdSet, std::vector<Storage>>();
    std::vector<Storage>* list = per_thread_in<DenseIdSet>(home);
    if (list != nullptr && list->size() < kKeptSets && s_.stamps.capacity() <= kKeptEntries) {
      list->push_back(std::move(s_));
    }
    s_ = Storage{};
  }
  Storage s_{};
  size_t size_ = 0;
};

// A list whose storage comes from the thread's free list on the first push
// and goes back, emptied, on destruction.
template <typename T>
class KeptVector {
 public:
  KeptVector() = default;
  KeptVector(const KeptVector&) = delete;
  KeptVector& operator=(const KeptVector&) = delete;
  KeptVector(KeptVector&& other) noexcept : items_(std::move(other.items_)), home_(other.home_) {
    other.items_ = std::vector<T>();
  }
  KeptVector& operator=(KeptVector&& other) noexcept {
    if (this != &other) {
      release();
      items_ = std::move(other.items_);
      home_ = other.home_;
      other.items_ = std::vector<T>();
    }
    return *this;
  }
  ~KeptVector() { release(); }

  void push_back(const T& item) {
    if (items_.capacity() == 0) acquire();
    items_.push_back(item);
  }
  // A new `T{}` at the end, for the caller to fill in place: a record built
  // aside with narrow stores and pushed is read back wide, which stalls.
  T& emplace_back() {
    if (items_.capacity() == 0) acquire();
    return items_.emplace_back();
  }
  // Room for `n` items in all.
  void reserve(size_t n) {
    if (items_.capacity() == 0) acquire();
    items_.reserve(n);
  }
  void pop_back() { items_.pop_back(); }
  // Empties the list; its storage stays.
  void clear() { items_.clear(); }
  T& back() { return items_.back(); }
  const T& back() const { return items_.back(); }
  bool empty() const { return items_.empty(); }
  size_t size() const { return items_.size(); }
  T& operator[](size_t i) { return items_[i]; }
  const T& operator[](size_t i) const { return items_[i]; }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  static constexpr size_t kKeptItems = (size_t{2} << 20) / sizeof(T);
  static constexpr size_t kKeptLists = 8;
  using Home = kept_internal::Slot<std::vector<std::vector<T>>>;
  void acquire() {
    home_ = &per_thread_slot<KeptVector, std::vector<std::vector<T>>>();
    std::vector<std::vector<T>>* list = per_thread_in<KeptVector>(*home_);
    if (list == nullptr || list->empty()) return;
    items_ = std::move(list->back());
    list->pop_back();
  }
  void release() {
    if (items_.capacity() == 0) return;
    items_.clear();
    // Every push or reservation takes storage first, so the home is known.
    Home& home = home_ != nullptr ? *home_
                                  : per_thread_slot<KeptVector, std::vector<std::vector<T>>>();
    std::vector<std::vector<T>>* list = per_thread_in<KeptVector>(home);
    if (list != nullptr && list->size() < kKeptLists && items_.capacity() <= kKeptItems) {
      list->push_back(std::move(items_));
    }
    items_ = std::vector<T>();
  }
  std::vector<T> items_{};
  // The thread's free list the storage goes back to, found when it was
  // taken, so that giving it back needs no second lookup.
  Home* home_ = nullptr;
};

}  // namespace nuv::vavuv
