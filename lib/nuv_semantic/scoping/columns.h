// A table stored column by column in one heap block: row i of every column
// sits at index i of that column's array.
//
// The symbol and scope tables read one column at a time in their hot loops
// (a scope's parent while walking up, a symbol's flags while binding), so a
// column is a dense array; keeping all columns in one block makes growth one
// allocation and one copy per column. Lengths and capacities are 32-bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>

namespace nuv::semantic {

namespace columns_detail {
// Growth failures: the fixed internal-error texts.
[[noreturn]] void capacity_exceeds_index_range();
[[noreturn]] void capacity_overflow();
// malloc, or the allocation-failure internal error.
void* allocate(size_t bytes);
// The capacity a table of `capacity` rows grows to when it must hold
// `needed` rows: double or the needed count, whichever is larger, at least 4
// from empty, at most 0xFFFFFFFF.
uint32_t grown_capacity(uint32_t capacity, uint64_t needed);
}  // namespace columns_detail

template <typename... Ts>
class ColumnTable {
  static_assert((std::is_trivially_copyable_v<Ts> && ...), "columns are copied bytewise");

  static constexpr size_t kRowBytes = (sizeof(Ts) + ...);
  // Columns follow each other, so each must not need more alignment than
  // the one before it (and the first gets malloc's).
  static constexpr bool alignment_non_increasing() {
    constexpr size_t aligns[] = {alignof(Ts)...};
    for (size_t i = 1; i < sizeof...(Ts); ++i) {
      if (aligns[i] > aligns[i - 1]) return false;
      if (aligns[i - 1] % aligns[i] != 0) return false;
    }
    return true;
  }
  static_assert(alignment_non_increasing(), "order the columns by decreasing alignment");

 public:
  ColumnTable() = default;
  ~ColumnTable() { std::free(block_); }
  ColumnTable(const ColumnTable&) = delete;
  ColumnTable& operator=(const ColumnTable&) = delete;
  ColumnTable(ColumnTable&& other) noexcept
      : block_(std::exchange(other.block_, nullptr)),
        columns_(std::exchange(other.columns_, {})),
        len_(std::exchange(other.len_, 0)),
        cap_(std::exchange(other.cap_, 0)) {}
  ColumnTable& operator=(ColumnTable&& other) noexcept {
    if (this != &other) {
      std::free(block_);
      block_ = std::exchange(other.block_, nullptr);
      columns_ = std::exchange(other.columns_, {});
      len_ = std::exchange(other.len_, 0);
      cap_ = std::exchange(other.cap_, 0);
    }
    return *this;
  }

  uint32_t len() const { return len_; }
  uint32_t capacity() const { return cap_; }

  // Room for `additional` more rows.
  void reserve(size_t additional) {
    if (additional > UINT64_MAX - len_) columns_detail::capacity_overflow();
    const uint64_t needed = uint64_t(len_) + additional;
    if (needed > cap_) grow_to(columns_detail::grown_capacity(cap_, needed));
  }

  // Appends a row; returns its index.
  uint32_t push(const Ts&... values) {
    if (len_ == cap_) [[unlikely]]
      return push_growing(values...);
    const uint32_t row = len_;
    store(row, std::index_sequence_for<Ts...>(), values...);
    len_ = row + 1;
    return row;
  }

  template <size_t I>
  auto* column() {
    return std::get<I>(columns_);
  }
  template <size_t I>
  const auto* column() const {
    return std::get<I>(columns_);
  }

 private:
  template <size_t... Is>
  void store(uint32_t row, std::index_sequence<Is...>, const Ts&... values) {
    // Whole rows, padding included: a row built in registers is stored
    // as it stands instead of field by field through memory.
    ((std::memcpy(static_cast<void*>(std::get<Is>(columns_) + row), &values, sizeof(Ts))), ...);
  }

  // Out of line and reached by a tail call, so a push that need not grow
  // saves no registers for it. The values are copies: they may be rows of
  // this table, which the growth frees.
  [[gnu::noinline]] uint32_t push_growing(Ts... values) {
    grow_to(columns_detail::grown_capacity(cap_, uint64_t(len_) + 1));
    const uint32_t row = len_;
    store(row, std::index_sequence_for<Ts...>(), values...);
    len_ = row + 1;
    return row;
  }

  [[gnu::noinline]] void grow_to(uint32_t new_cap) {
    // 0xFFFFFFFF rows of at most a few dozen bytes stay far below the
    // signed byte-size limit on 64-bit hosts; the check guards 32-bit ones.
    const uint64_t bytes = uint64_t(new_cap) * kRowBytes;
    if (bytes > uint64_t(PTRDIFF_MAX)) columns_detail::capacity_overflow();
    auto* block = static_cast<std::byte*>(columns_detail::allocate(size_t(bytes)));
    std::tuple<Ts*...> fresh;
    place(block, new_cap, fresh, std::index_sequence_for<Ts...>());
    copy(fresh, std::index_sequence_for<Ts...>());
    std::free(block_);
    block_ = block;
    columns_ = fresh;
    cap_ = new_cap;
  }

  template <size_t... Is>
  static void place(std::byte* block, uint32_t cap, std::tuple<Ts*...>& out,
                    std::index_sequence<Is...>) {
    size_t offset = 0;
    ((std::get<Is>(out) = reinterpret_cast<Ts*>(block + offset), offset += sizeof(Ts) * cap), ...);
  }

  template <size_t... Is>
  void copy(std::tuple<Ts*...>& to, std::index_sequence<Is...>) const {
    if (len_ == 0) return;
    ((std::memcpy(static_cast<void*>(std::get<Is>(to)), std::get<Is>(columns_), sizeof(Ts) * len_)),
     ...);
  }

  std::byte* block_ = nullptr;
  std::tuple<Ts*...> columns_{};
  uint32_t len_ = 0;
  uint32_t cap_ = 0;
};

}  // namespace nuv::semantic
