// 32-bit ids stored as their bitwise complement, so that an absent id is the
// stored word 0 and an optional id costs no extra space; and the tables they
// index.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "nuv_allocator/check/internal_error.h"

namespace nuv {

namespace index_detail {
[[noreturn]] void index_overflow();
[[noreturn]] void index_out_of_bounds(size_t index, size_t len);
std::string debug_text(const char* name, uint32_t raw);
}  // namespace index_detail

// An id whose type is told apart by `Tag`. Default-constructed it is absent
// (stored word 0); the largest index is 0xFFFFFFFE.
template <typename Tag>
class Idx {
 public:
  constexpr Idx() = default;

  static constexpr Idx from_usize(size_t index) {
    if (index >= 0xFFFFFFFFu) index_detail::index_overflow();
    return from_raw(~uint32_t(index));
  }
  static constexpr Idx from_raw(uint32_t raw) {
    Idx id;
    id.raw_ = raw;
    return id;
  }
  static constexpr Idx none() { return Idx(); }

  constexpr bool is_some() const { return raw_ != 0; }
  constexpr bool is_none() const { return raw_ == 0; }
  constexpr explicit operator bool() const { return raw_ != 0; }

  // The index; the id must be present.
  constexpr uint32_t index() const { return ~raw_; }
  // The stored (complemented) word.
  constexpr uint32_t raw() const { return raw_; }

  friend constexpr bool operator==(Idx, Idx) = default;
  friend constexpr auto operator<=>(Idx a, Idx b) { return a.index() <=> b.index(); }

 private:
  uint32_t raw_ = 0;
};

// "Name(index)".
template <typename Tag>
std::string debug_text(Idx<Tag> id) {
  return index_detail::debug_text(Tag::kName, id.raw());
}

// A table of `T` indexed by an id type; pushing returns the new id.
template <typename Id, typename T>
class IndexVec {
 public:
  IndexVec() = default;

  Id push(T value) {
    const Id id = Id::from_usize(items_.size());
    items_.push_back(std::move(value));
    return id;
  }
  Id next_id() const { return Id::from_usize(items_.size()); }

  T& operator[](Id id) { return items_[check(id.index())]; }
  const T& operator[](Id id) const { return items_[check(id.index())]; }

  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  void reserve(size_t n) { items_.reserve(n); }
  void clear() { items_.clear(); }
  void truncate(size_t n) {
    if (n < items_.size()) items_.resize(n);
  }
  T* data() { return items_.data(); }
  auto begin() { return items_.begin(); }
  auto end() { return items_.end(); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }
  std::vector<T>& raw() { return items_; }
  const std::vector<T>& raw() const { return items_; }

 private:
  // Compares byte offsets: the element count costs a division by the
  // record size at every lookup. A 32-bit index times the size cannot wrap.
  size_t check(uint32_t i) const {
    static_assert(sizeof(T) <= UINT32_MAX);
    const T* data = items_.data();
    const size_t bytes = size_t(reinterpret_cast<const char*>(data + items_.size()) -
                                reinterpret_cast<const char*>(data));
    if (size_t(i) * sizeof(T) >= bytes) [[unlikely]] {
      index_detail::index_out_of_bounds(i, items_.size());
    }
    return i;
  }
  std::vector<T> items_;
};

}  // namespace nuv

// Declares an id type `Name` with its debug name.
#define NUV_DEFINE_INDEX_TYPE(Name)                   \
  struct Name##Tag {                                  \
    static constexpr const char* kName = #Name;       \
  };                                                  \
  using Name = ::nuv::Idx<Name##Tag>
