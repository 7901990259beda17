// Union-find over small copyable ids (identifiers, reactive scopes).
//
// The passes that enumerate the sets see the items in the order they were
// first entered and the first item's root survive every union, so both are
// fixed here. There is no rank: path compression is the only balancing,
// and `find` walks with a loop, so a long chain costs no stack.
//
// Ids are dense, so an item's slot is read from a table by id; an id far
// beyond the items entered so far goes to a small hash index instead, so
// that one stray id cannot make the table huge.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

#include "nuv_str/hash/fast_hash.h"

namespace nuv::vavuv {

template <typename T>
class DisjointSet {
 public:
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

  // Every item entered, in first-entered order.
  const std::vector<T>& items() const { return items_; }
  size_t size() const { return items_.size(); }

 private:
  static constexpr uint32_t kAbsent = UINT32_MAX;
  // Ids up to this far past twice the items entered go into the table.
  static constexpr size_t kDenseSlack = 4096;

  uint32_t lookup(T item) const {
    const size_t index = item.index();
    if (index < dense_.size() && dense_[index] != kAbsent) return dense_[index];
    if (sparse_.empty()) return kAbsent;
    auto it = sparse_.find(item);
    return it == sparse_.end() ? kAbsent : it->second;
  }

  uint32_t slot(T item) {
    const uint32_t found = lookup(item);
    if (found != kAbsent) return found;
    const uint32_t at = uint32_t(items_.size());
    const size_t index = item.index();
    if (index < dense_.size()) {
      dense_[index] = at;
    } else if (index < 2 * items_.size() + kDenseSlack) {
      dense_.resize(std::max(index + 1, std::min(2 * dense_.size(), 2 * items_.size() + kDenseSlack)),
                    kAbsent);
      dense_[index] = at;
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

  std::vector<uint32_t> dense_;       // by id: the slot, or kAbsent
  FastHashMap<T, uint32_t> sparse_;  // ids beyond the table
  std::vector<T> items_;           // by slot, in first-entered order
  std::vector<uint32_t> parents_;  // by slot
};

}  // namespace nuv::vavuv
