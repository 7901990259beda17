// Insertion-ordered map and set keyed by 32-bit ids.
//
// Every collection of the compiler whose order can reach the output is one
// of these, so that passes walk their data in the same order on every run.
// Entries sit in an array in insertion order beside a hash index from key to
// position. Replacing a value keeps its position; removal shifts the later
// entries down (it is linear in them) so that the order of the rest stands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_allocator/vec/arena_vec.h"
#include "nuv_str/hash/fast_hash.h"

namespace nuv::vavuv {

inline constexpr std::string_view kOrderedMapNoEntry = "OrderedMap: no entry found for key";

template <typename K, typename V>
struct OrderedMapEntry {
  K key;
  V value;
};

namespace ordered_detail {

// The two storages of the entries array, behind one small interface.
template <typename T>
struct HeapStorage {
  std::vector<T> items;
  void push(T item) { items.push_back(std::move(item)); }
  void erase(uint32_t at) { items.erase(items.begin() + at); }
  uint32_t size() const { return uint32_t(items.size()); }
  T& operator[](uint32_t i) { return items[i]; }
  const T& operator[](uint32_t i) const { return items[i]; }
  T* begin() { return items.data(); }
  T* end() { return items.data() + items.size(); }
  const T* begin() const { return items.data(); }
  const T* end() const { return items.data() + items.size(); }
};

template <typename T>
struct ArenaStorage {
  ArenaVec<T> items;
  explicit ArenaStorage(Allocator& allocator) : items(allocator) {}
  void push(T item) { items.push(std::move(item)); }
  void erase(uint32_t at) { items.remove(at); }
  uint32_t size() const { return items.len(); }
  T& operator[](uint32_t i) { return items[i]; }
  const T& operator[](uint32_t i) const { return items[i]; }
  T* begin() { return items.begin(); }
  T* end() { return items.end(); }
  const T* begin() const { return items.begin(); }
  const T* end() const { return items.end(); }
};

// A view of the entries that yields one field of each, in order.
template <typename Entry, typename Field, bool kKeys>
class FieldRange {
 public:
  class iterator {
   public:
    using difference_type = std::ptrdiff_t;
    using value_type = std::remove_const_t<Field>;
    explicit iterator(Entry* at = nullptr) : at_(at) {}
    Field& operator*() const {
      if constexpr (kKeys) {
        return at_->key;
      } else {
        return at_->value;
      }
    }
    iterator& operator++() {
      ++at_;
      return *this;
    }
    iterator operator++(int) { return iterator(at_++); }
    friend bool operator==(iterator, iterator) = default;

   private:
    Entry* at_;
  };
  FieldRange(Entry* first, Entry* last) : first_(first), last_(last) {}
  iterator begin() const { return iterator(first_); }
  iterator end() const { return iterator(last_); }

 private:
  Entry* first_;
  Entry* last_;
};

// Removes the item at `position` from `storage` and renumbers the index
// entries of the items after it.
template <typename K, typename Storage, typename KeyOf>
void remove_and_reindex(Storage& storage, FastHashMap<K, uint32_t>& index, uint32_t position,
                        KeyOf key_of) {
  storage.erase(position);
  for (uint32_t i = position; i < storage.size(); ++i) index[key_of(storage[i])] = i;
}

}  // namespace ordered_detail

template <typename K, typename V, typename Storage>
class BasicOrderedMap {
 public:
  using Entry = OrderedMapEntry<K, V>;

  BasicOrderedMap() = default;
  explicit BasicOrderedMap(Storage storage) : entries_(std::move(storage)) {}

  // Replaces the value of a present key in place and returns the old one;
  // otherwise appends the pair and returns none.
  std::optional<V> insert(K key, V value) {
    if (auto it = index_.find(key); it != index_.end()) {
      return std::exchange(entries_[it->second].value, std::move(value));
    }
    const uint32_t position = entries_.size();
    entries_.push(Entry{key, std::move(value)});
    index_.emplace(key, position);
    return std::nullopt;
  }

  V* get(K key) {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second].value;
  }
  const V* get(K key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second].value;
  }

  // For keys whose absence is an internal error.
  V& operator[](K key) {
    V* value = get(key);
    NUV_CHECK(value != nullptr, kOrderedMapNoEntry);
    return *value;
  }
  const V& operator[](K key) const {
    const V* value = get(key);
    NUV_CHECK(value != nullptr, kOrderedMapNoEntry);
    return *value;
  }

  bool contains_key(K key) const { return index_.contains(key); }
  uint32_t len() const { return entries_.size(); }
  bool is_empty() const { return entries_.size() == 0; }

  // Removes the key's entry, keeping the order of the others.
  std::optional<V> remove(K key) {
    auto it = index_.find(key);
    if (it == index_.end()) return std::nullopt;
    const uint32_t position = it->second;
    index_.erase(it);
    V value = std::move(entries_[position].value);
    ordered_detail::remove_and_reindex(entries_, index_, position,
                                       [](const Entry& e) { return e.key; });
    return value;
  }

  // (key, value) entries in insertion order.
  Entry* begin() { return entries_.begin(); }
  Entry* end() { return entries_.end(); }
  const Entry* begin() const { return entries_.begin(); }
  const Entry* end() const { return entries_.end(); }

  auto keys() const {
    return ordered_detail::FieldRange<const Entry, const K, true>(begin(), end());
  }
  auto values() const {
    return ordered_detail::FieldRange<const Entry, const V, false>(begin(), end());
  }
  auto values_mut() { return ordered_detail::FieldRange<Entry, V, false>(begin(), end()); }

 private:
  Storage entries_;
  FastHashMap<K, uint32_t> index_;
};

// Entries on the heap: for large values such as basic blocks.
template <typename K, typename V>
using OrderedMap = BasicOrderedMap<K, V, ordered_detail::HeapStorage<OrderedMapEntry<K, V>>>;

// Entries in the call's arena: for small, trivially copyable values. The
// arena vector's capacity limit and its error apply.
template <typename K, typename V>
class ArenaOrderedMap
    : public BasicOrderedMap<K, V, ordered_detail::ArenaStorage<OrderedMapEntry<K, V>>> {
  using Base = BasicOrderedMap<K, V, ordered_detail::ArenaStorage<OrderedMapEntry<K, V>>>;

 public:
  explicit ArenaOrderedMap(Allocator& allocator)
      : Base(ordered_detail::ArenaStorage<OrderedMapEntry<K, V>>(allocator)) {}
};

// Ids in insertion order, in the call's arena.
template <typename K>
class OrderedSet {
 public:
  explicit OrderedSet(Allocator& allocator) : items_(allocator) {}

  // Appends `id` unless present; returns whether it was added.
  bool insert(K id) {
    if (index_.contains(id)) return false;
    const uint32_t position = items_.size();
    items_.push(id);
    index_.emplace(id, position);
    return true;
  }

  // Removes `id` when present, keeping the order of the others.
  bool remove(K id) {
    auto it = index_.find(id);
    if (it == index_.end()) return false;
    const uint32_t position = it->second;
    index_.erase(it);
    ordered_detail::remove_and_reindex(items_, index_, position, [](K k) { return k; });
    return true;
  }

  bool contains(K id) const { return index_.contains(id); }
  // Empties the set, keeping its storage.
  void clear() {
    items_.items.clear();
    index_.clear();
  }
  uint32_t len() const { return items_.size(); }
  bool is_empty() const { return items_.size() == 0; }

  const K* begin() const { return items_.begin(); }
  const K* end() const { return items_.end(); }

 private:
  ordered_detail::ArenaStorage<K> items_;
  FastHashMap<K, uint32_t> index_;
};

}  // namespace nuv::vavuv
