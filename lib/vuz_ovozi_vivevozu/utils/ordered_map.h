// Insertion-ordered map and set keyed by 32-bit ids.
//
// Every collection of the compiler whose order can reach the output is one
// of these, so that passes walk their data in the same order on every run.
// Entries sit in an array in insertion order beside an index from key to
// position. Replacing a value keeps its position; removal shifts the later
// entries down (it is linear in them) so that the order of the rest stands.
// Most collections stay tiny (a block's predecessors, a phi's operands), so
// the index is built only once a collection grows past a few entries; until
// then a key is found by scanning the array, and the collection allocates
// nothing beside its entries. Keys of one function are dense ids, so the
// index is a table of positions over the window of keys it holds, and a hash
// map only for keys spread far wider than their count.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_allocator/vec/arena_vec.h"
#include "nuv_str/hash/fast_hash.h"
#include "vuz_ovozi_vivevozu/utils/made_in_place.h"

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
  // Appends the entry `make` returns, made in its place: a basic block is
  // costly to move.
  template <typename Make>
  void push_made(Make make) {
    items.emplace_back(MadeInPlace{std::move(make)});
  }
  void erase(uint32_t at) { items.erase(items.begin() + at); }
  void reserve(uint32_t count) { items.reserve(count); }
  void clear() { items.clear(); }
  size_t capacity() const { return items.capacity(); }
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
  template <typename Make>
  void push_made(Make make) {
    items.push(make());
  }
  void erase(uint32_t at) { items.remove(at); }
  void reserve(uint32_t count) {
    if (count > items.len()) items.reserve(count - items.len());
  }
  void clear() { items.clear(); }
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

// The position lookups' answer for an absent key. Positions are plain
// numbers rather than `std::optional`s: an optional built in two stores and
// read back in one stalls the load on every lookup.
inline constexpr uint32_t kNoPosition = UINT32_MAX;

// Up to this many entries, keys are found by a scan of the array; past it,
// the index is built and kept.
inline constexpr uint32_t kScanLimit = 8;

// The number an id key is placed by in a dense index.
template <typename K>
uint32_t dense_number(K key) {
  if constexpr (requires { key.index(); }) {
    return key.index();
  } else {
    return uint32_t(key);
  }
}

// From key to position. Ids of one function are dense, so while the keys
// fall in a window not much wider than their count the index is a table of
// positions over that window (a lookup is one load); keys spread wider move
// it to a hash map for good. Empty while the entries are few enough to scan.
template <typename K>
class PositionIndex {
 public:
  PositionIndex() = default;
  PositionIndex(const PositionIndex& other)
      : mode_(other.mode_),
        base_(other.base_),
        slots_(other.slots_),
        hash_(other.hash_ ? std::make_unique<FastHashMap<K, uint32_t>>(*other.hash_) : nullptr) {}
  // A moved-from index is empty, as the moved-from entries are.
  PositionIndex(PositionIndex&& other) noexcept
      : mode_(std::exchange(other.mode_, Mode::Empty)),
        base_(other.base_),
        slots_(std::move(other.slots_)),
        hash_(std::move(other.hash_)) {
    other.slots_.clear();
  }
  PositionIndex& operator=(const PositionIndex& other) {
    if (this != &other) *this = PositionIndex(other);
    return *this;
  }
  PositionIndex& operator=(PositionIndex&& other) noexcept {
    mode_ = std::exchange(other.mode_, Mode::Empty);
    base_ = other.base_;
    slots_ = std::move(other.slots_);
    other.slots_.clear();
    hash_ = std::move(other.hash_);
    return *this;
  }

  bool empty() const { return mode_ == Mode::Empty; }

  // Inlined where it is called: a lookup is a few instructions and most
  // passes look up blocks in their inner loops.
  [[gnu::always_inline]] uint32_t find(K key) const {
    if (mode_ == Mode::Dense) [[likely]] {
      const uint32_t offset = dense_number(key) - base_;
      // An empty slot holds 0, which gives `kNoPosition`.
      return offset < slots_.size() ? slots_[offset] - 1 : kNoPosition;
    }
    return find_hashed(key);
  }

  // Indexes every entry of `storage`.
  template <typename Storage, typename KeyOf>
  void build(const Storage& storage, KeyOf key_of) {
    const uint32_t size = storage.size();
    uint32_t low = UINT32_MAX;
    uint32_t high = 0;
    for (uint32_t i = 0; i < size; ++i) {
      const uint32_t n = dense_number(key_of(storage[i]));
      low = std::min(low, n);
      high = std::max(high, n);
    }
    if (size > 0 && fits(uint64_t(high) - low + 1, size)) {
      mode_ = Mode::Dense;
      base_ = low;
      slots_.assign(size_t(high - low) + 1, 0);
      for (uint32_t i = 0; i < size; ++i) {
        slots_[dense_number(key_of(storage[i])) - base_] = i + 1;
      }
      return;
    }
    to_hash(storage, key_of);
  }

  // Adds the entry at `position`, the last of `storage`, whose key is new.
  template <typename Storage, typename KeyOf>
  void add(K key, uint32_t position, const Storage& storage, KeyOf key_of) {
    if (mode_ == Mode::Hash) {
      hash_->emplace(key, position);
      return;
    }
    const uint32_t n = dense_number(key);
    if (n - base_ < slots_.size()) {
      slots_[n - base_] = position + 1;
      return;
    }
    // Outside the window: widen it while the keys stay dense enough.
    const uint64_t low = std::min<uint64_t>(n, base_);
    const uint64_t high = std::max<uint64_t>(n, uint64_t(base_) + slots_.size() - 1);
    if (!fits(high - low + 1, storage.size())) {
      to_hash(storage, key_of);
      return;
    }
    // Room beyond the new key too, so that a run of keys growing the window
    // one way costs amortized constant time.
    const uint64_t room = std::max<uint64_t>((high - low + 1) / 2, 8);
    if (n < base_) {
      const uint64_t new_base = low > room ? low - room : 0;
      std::vector<uint32_t> widened(size_t(high - new_base) + 1, 0);
      std::copy(slots_.begin(), slots_.end(), widened.begin() + (base_ - new_base));
      slots_ = std::move(widened);
      base_ = uint32_t(new_base);
    } else {
      const uint64_t new_high = std::min<uint64_t>(high + room, UINT32_MAX);
      slots_.resize(size_t(new_high - base_) + 1, 0);
    }
    slots_[n - base_] = position + 1;
  }

  // An empty dense window over the keys numbered `low` to `high`, for a
  // collection about to outgrow a scan: the index is made once, instead of
  // at the first entry past the scan and widened after.
  void prepare(uint32_t low, uint32_t high) {
    mode_ = Mode::Dense;
    base_ = low;
    slots_.assign(size_t(high - low) + 1, 0);
    hash_.reset();
  }

  // Points a present key at a new position.
  void move(K key, uint32_t position) {
    if (mode_ == Mode::Dense) {
      slots_[dense_number(key) - base_] = position + 1;
    } else {
      (*hash_)[key] = position;
    }
  }

  void erase(K key) {
    if (mode_ == Mode::Dense) {
      const uint32_t offset = dense_number(key) - base_;
      if (offset < slots_.size()) slots_[offset] = 0;
    } else {
      hash_->erase(key);
    }
  }

  // Back to scanning, keeping the storage.
  void clear() {
    mode_ = Mode::Empty;
    slots_.clear();
    hash_.reset();
  }

 private:
  enum class Mode : uint8_t { Empty, Dense, Hash };

  [[gnu::noinline]] uint32_t find_hashed(K key) const {
    const auto it = hash_->find(key);
    if (it == hash_->end()) return kNoPosition;
    return it->second;
  }

  // A window of `width` keys for `count` entries is dense enough.
  static bool fits(uint64_t width, uint32_t count) { return width <= 4 * uint64_t(count) + 64; }

  template <typename Storage, typename KeyOf>
  void to_hash(const Storage& storage, KeyOf key_of) {
    mode_ = Mode::Hash;
    slots_ = {};
    hash_ = std::make_unique<FastHashMap<K, uint32_t>>();
    hash_->reserve(storage.size());
    for (uint32_t i = 0; i < storage.size(); ++i) hash_->emplace(key_of(storage[i]), i);
  }

  Mode mode_ = Mode::Empty;
  uint32_t base_ = 0;
  std::vector<uint32_t> slots_;  // position + 1 by key number - base_; 0 for none
  // Only for keys spread wide, which are rare: kept out of line so that the
  // many small collections stay small.
  std::unique_ptr<FastHashMap<K, uint32_t>> hash_;
};

// The position of `key`, `kNoPosition` for none: a scan while `index` is
// empty, else a lookup.
template <typename K, typename Storage, typename KeyOf>
[[gnu::always_inline]] inline uint32_t find_position(const Storage& storage,
                                                     const PositionIndex<K>& index, K key,
                                                     KeyOf key_of) {
  if (index.empty()) {
    for (uint32_t i = 0; i < storage.size(); ++i) {
      if (key_of(storage[i]) == key) return i;
    }
    return kNoPosition;
  }
  return index.find(key);
}

// After an append at the end: keeps the index, or builds it once the array
// has outgrown a scan.
template <typename K, typename Storage, typename KeyOf>
void note_appended(const Storage& storage, PositionIndex<K>& index, KeyOf key_of) {
  const uint32_t size = storage.size();
  if (!index.empty()) {
    index.add(key_of(storage[size - 1]), size - 1, storage, key_of);
  } else if (size > kScanLimit) {
    index.build(storage, key_of);
  }
}

// Removes the entry at `position`; with an index, renumbers the entries
// after it.
template <typename K, typename Storage, typename KeyOf>
void remove_at(Storage& storage, PositionIndex<K>& index, uint32_t position, K key,
               KeyOf key_of) {
  if (index.empty()) {
    storage.erase(position);
    return;
  }
  index.erase(key);
  storage.erase(position);
  for (uint32_t i = position; i < storage.size(); ++i) index.move(key_of(storage[i]), i);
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
    if (const uint32_t at = position(key); at != ordered_detail::kNoPosition) {
      return std::exchange(entries_[at].value, std::move(value));
    }
    entries_.push_made([&] { return Entry{key, std::move(value)}; });
    ordered_detail::note_appended(entries_, index_, key_of);
    return std::nullopt;
  }

  // As `insert` when the old value is of no use: the new one moves once
  // less.
  void insert_or_assign(K key, V&& value) {
    if (const uint32_t at = position(key); at != ordered_detail::kNoPosition) {
      entries_[at].value = std::move(value);
      return;
    }
    entries_.push_made([&] { return Entry{key, std::move(value)}; });
    ordered_detail::note_appended(entries_, index_, key_of);
  }

  // Appends a pair whose key the caller knows to be absent (each key comes
  // once from a list without repeats): the lookup `insert` makes first
  // would find nothing.
  void append_absent(K key, V&& value) {
    entries_.push_made([&] { return Entry{key, std::move(value)}; });
    ordered_detail::note_appended(entries_, index_, key_of);
  }

  // Appends the pair unless the key is present, which keeps its value;
  // returns whether it appended.
  bool try_insert(K key, const V& value) {
    if (position(key) != ordered_detail::kNoPosition) return false;
    entries_.push_made([&] { return Entry{key, value}; });
    ordered_detail::note_appended(entries_, index_, key_of);
    return true;
  }

  V* get(K key) {
    const uint32_t at = position(key);
    return at != ordered_detail::kNoPosition ? &entries_[at].value : nullptr;
  }
  const V* get(K key) const {
    const uint32_t at = position(key);
    return at != ordered_detail::kNoPosition ? &entries_[at].value : nullptr;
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

  bool contains_key(K key) const { return position(key) != ordered_detail::kNoPosition; }
  uint32_t len() const { return entries_.size(); }
  // Room for `count` entries in all without moving the entries.
  void reserve(uint32_t count) { entries_.reserve(count); }
  // The entries there is room for.
  size_t capacity() const { return entries_.capacity(); }
  bool is_empty() const { return entries_.size() == 0; }
  // For an empty map that will hold more entries than a scan suits, keyed
  // from `low` to `high`: its index is made now, at its full width.
  void prepare_index(K low, K high) {
    const uint32_t first = ordered_detail::dense_number(low);
    const uint32_t last = ordered_detail::dense_number(high);
    if (entries_.size() != 0 || !index_.empty() || last < first) return;
    index_.prepare(first, last);
  }
  // Empties the map, keeping the room of its entries and of its index, so
  // that a map filled again from it need not grow them anew.
  void clear() {
    entries_.clear();
    index_.clear();
  }

  // Removes the key's entry, keeping the order of the others.
  std::optional<V> remove(K key) {
    const uint32_t at = position(key);
    if (at == ordered_detail::kNoPosition) return std::nullopt;
    V value = std::move(entries_[at].value);
    ordered_detail::remove_at(entries_, index_, at, key, key_of);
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
  static K key_of(const Entry& entry) { return entry.key; }
  uint32_t position(K key) const {
    return ordered_detail::find_position(entries_, index_, key, key_of);
  }

  Storage entries_;
  ordered_detail::PositionIndex<K> index_;  // empty while the entries are few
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
    if (contains(id)) return false;
    items_.push(id);
    ordered_detail::note_appended(items_, index_, key_of);
    return true;
  }

  // Removes `id` when present, keeping the order of the others.
  bool remove(K id) {
    const uint32_t at = ordered_detail::find_position(items_, index_, id, key_of);
    if (at == ordered_detail::kNoPosition) return false;
    ordered_detail::remove_at(items_, index_, at, id, key_of);
    return true;
  }

  bool contains(K id) const {
    return ordered_detail::find_position(items_, index_, id, key_of) !=
           ordered_detail::kNoPosition;
  }
  // Empties the set, keeping its storage.
  void clear() {
    items_.clear();
    index_.clear();
  }
  uint32_t len() const { return items_.size(); }
  bool is_empty() const { return items_.size() == 0; }

  const K* begin() const { return items_.begin(); }
  const K* end() const { return items_.end(); }

 private:
  static K key_of(K id) { return id; }

  ordered_detail::ArenaStorage<K> items_;
  ordered_detail::PositionIndex<K> index_;  // empty while the items are few
};

}  // namespace nuv::vavuv
