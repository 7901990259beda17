// Union-find over small copyable ids (identifiers, reactive scopes).
//
// The passes that enumerate the sets see the items in the order they were
// first entered and the first item's root survive every union, so both are
// fixed here. There is no rank: path compression is the only balancing,
// and `find` walks with a loop, so a long chain costs no stack.
//
// Ids are dense, so an item's slot is read from a table over the window of
// ids entered (a nested function's ids lie in a narrow band far from 0); an
// id far outside the window for the items entered so far goes to a small
// hash index instead, so that one stray id cannot make the table huge. The
// tables of a set that goes away are kept by the thread for the next one;
// a few are kept, for the sets of nested functions made while one is live.
// A kept table goes back with only the entries it set cleared: the next set
// places its window on it without filling the table again.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

#include "nuv_str/hash/fast_hash.h"
#include "vuz_ovozi_vivevozu/utils/kept.h"

namespace nuv::vavuv {

template <typename T>
class DisjointSet {
 public:
  DisjointSet() {
    Spares* spares = spares_();
    if (spares == nullptr || spares->count == 0) return;
    Spare& spare = spares->kept[--spares->count];
    dense_.swap(spare.dense);
    items_.swap(spare.items);
    parents_.swap(spare.parents);
  }
  ~DisjointSet() {
    // A moved-from set has nothing to hand back: decided before the
    // thread's spares are looked up.
    if (dense_.capacity() + items_.capacity() == 0 || dense_.capacity() > kMaxKept ||
        items_.capacity() > kMaxKept) {
      return;
    }
    Spares* spares = spares_();
    if (spares == nullptr || spares->count == kSpares) return;
    // Every entry past the window, and every other one in it, is absent.
    for (const T& item : items_) {
      const size_t offset = size_t(item.index()) - base_;
      if (offset < window_) dense_[offset] = kAbsent;
    }
    items_.clear();
    parents_.clear();
    Spare& spare = spares->kept[spares->count++];
    spare.dense.swap(dense_);
    spare.items.swap(items_);
    spare.parents.swap(parents_);
  }
  DisjointSet(const DisjointSet&) = default;
  DisjointSet& operator=(const DisjointSet&) = default;
  DisjointSet(DisjointSet&& other) noexcept
      : base_(other.base_),
        window_(other.window_),
        dense_(std::move(other.dense_)),
        sparse_(std::move(other.sparse_)),
        items_(std::move(other.items_)),
        parents_(std::move(other.parents_)) {
    other.clear_all();
  }
  DisjointSet& operator=(DisjointSet&& other) noexcept {
    if (this == &other) return *this;
    base_ = other.base_;
    window_ = other.window_;
    dense_ = std::move(other.dense_);
    sparse_ = std::move(other.sparse_);
    items_ = std::move(other.items_);
    parents_ = std::move(other.parents_);
    other.clear_all();
    return *this;
  }

  // The root of `item`'s set; an item never seen is entered as its own root.
  T find(T item) { return items_[root_of(slot(item))]; }

  // The root, or none for an item never entered (which stays out).
  std::optional<T> find_if_present(T item) {
    const uint32_t at = lookup(item);
    if (at == kAbsent) return std::nullopt;
    return items_[root_of(at)];
  }

  // The first item's set absorbs the sets of the others; an empty list does
  // nothing, a list of one enters its item.
  template <typename List>
  void union_all(const List& list) {
    auto it = list.begin();
    if (it == list.end()) return;
    const uint32_t root = root_of(slot(*it));
    for (++it; it != list.end(); ++it) {
      const uint32_t other = root_of(slot(*it));
      if (other != root) parents_[other] = root;
    }
  }
  void union_all(std::initializer_list<T> list) { union_all<std::initializer_list<T>>(list); }

  // The item's parent now, or none for an item never entered; shows the
  // path compression to checks and tests.
  std::optional<T> parent(T item) const {
    const uint32_t at = lookup(item);
    if (at == kAbsent) return std::nullopt;
    return items_[parents_[at]];
  }

  // Room for `count` items without growing.
  void reserve(size_t count) {
    items_.reserve(count);
    parents_.reserve(count);
  }

  // The position in `items()` of the root of the item at `position`.
  uint32_t root_position(uint32_t position) { return root_of(position); }

  // Every item entered, in first-entered order.
  const std::vector<T>& items() const { return items_; }
  size_t size() const { return items_.size(); }

 private:
  static constexpr uint32_t kAbsent = UINT32_MAX;
  // The table's window may be this much wider than twice the items entered.
  static constexpr size_t kDenseSlack = 4096;
  // Room below the first id entered. The ids of a function come in no
  // order (a phi or a late temporary is often entered first), and each move
  // of the window down copies and refills it; with a kept table the room
  // costs nothing, so it is wide enough that few sets ever move it.
  static constexpr size_t kFirstRoom = 2048;
  // Tables larger than this are freed rather than kept for the next set.
  static constexpr size_t kMaxKept = size_t{1} << 16;

  // Sets live at once: a pass over a function keeps its set while it runs
  // over the functions nested in it.
  static constexpr size_t kSpares = 4;

  struct Spare {
    std::vector<uint32_t> dense;  // every entry absent
    std::vector<T> items;
    std::vector<uint32_t> parents;
  };
  // The first `count` hold storage, the last one kept on top.
  struct Spares {
    Spare kept[kSpares];
    size_t count = 0;
    Spares() = default;
    Spares(const Spares&) = delete;
    Spares& operator=(const Spares&) = delete;
  };
  // Null once the thread's spares are destroyed as it ends: a set destroyed
  // after them (one held in another per-thread record) frees its own
  // storage instead of handing it to them.
  static Spares* spares_() { return per_thread<DisjointSet, Spares>(); }

  void clear_all() {
    base_ = 0;
    window_ = 0;
    dense_.clear();
    sparse_.clear();
    items_.clear();
    parents_.clear();
  }

  uint32_t lookup(T item) const {
    // Below the window the offset wraps to a huge value.
    const size_t offset = size_t(item.index()) - base_;
    if (offset < window_ && dense_[offset] != kAbsent) return dense_[offset];
    if (sparse_.empty()) return kAbsent;
    auto it = sparse_.find(item);
    return it == sparse_.end() ? kAbsent : it->second;
  }

  // Makes the window cover `index` when that keeps it within the bound;
  // returns whether it covers it.
  bool cover(size_t index) {
    if (index >= base_ && index - base_ < window_) return true;
    // The room below the first id does not shorten the reach above it.
    const size_t limit = 2 * items_.size() + kDenseSlack + kFirstRoom;
    if (window_ == 0) {
      const size_t room = std::min(index, kFirstRoom);
      base_ = index - room;
      widen(room + 64);
      return true;
    }
    const size_t low = std::min(index, base_);
    const size_t high = std::max(index, base_ + window_ - 1);
    if (high - low + 1 > limit) return false;
    if (index >= base_) {
      widen(std::max(index - base_ + 1, std::min(2 * window_, limit)));
      return true;
    }
    // Growing down: room below as well, so that a run of falling ids costs
    // amortized constant time.
    const size_t width = high - low + 1;
    const size_t room = std::min({low, width / 2, limit - width});
    const size_t new_base = low - room;
    const size_t shift = base_ - new_base;
    const size_t old_window = window_;
    widen(window_ + shift);
    std::move_backward(dense_.begin(), dense_.begin() + old_window,
                       dense_.begin() + old_window + shift);
    std::fill(dense_.begin(), dense_.begin() + shift, kAbsent);
    base_ = new_base;
    return true;
  }

  // The window becomes `width` entries; the table past the window is all
  // absent, so only entries never had are filled.
  void widen(size_t width) {
    if (dense_.size() < width) dense_.resize(width, kAbsent);
    window_ = width;
  }

  uint32_t slot(T item) {
    const uint32_t found = lookup(item);
    if (found != kAbsent) return found;
    const uint32_t at = uint32_t(items_.size());
    const size_t index = item.index();
    if (cover(index)) {
      dense_[index - base_] = at;
    } else {
      sparse_.emplace(item, at);
    }
    items_.push_back(item);
    parents_.push_back(at);
    return at;
  }

  // Finds the root, then points every slot on the way straight at it.
  uint32_t root_of(uint32_t at) {
    uint32_t root = at;
    while (parents_[root] != root) root = parents_[root];
    while (parents_[at] != root) {
      const uint32_t next = parents_[at];
      parents_[at] = root;
      at = next;
    }
    return root;
  }

  size_t base_ = 0;    // the id of the window's first entry
  size_t window_ = 0;  // the entries of `dense_` in use
  // By id - base_: the slot, or kAbsent; every entry past the window absent.
  std::vector<uint32_t> dense_;
  FastHashMap<T, uint32_t> sparse_;  // ids beyond the table
  std::vector<T> items_;           // by slot, in first-entered order
  std::vector<uint32_t> parents_;  // by slot
};

}  // namespace nuv::vavuv
