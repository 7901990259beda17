// A map over integer keys whose copies share structure: the entries live in
// chunks of neighbouring keys, each an array with a presence bit per key,
// and the chunks hang from a persistent 16-way trie.
// A copy costs one reference; a change copies the path to the chunk it
// touches and that chunk. Ids are drawn in order, so what a later block
// adds lands in new chunks and leaves the older ones shared, and two maps
// that came from one are compared by walking only the subtrees they do not
// share. The reference counts are plain: a map and its copies stay on the
// thread that made them.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "absl/container/inlined_vector.h"
#include "vuz_ovozi_vivevozu/utils/kept.h"

namespace nuv::vavuv {

namespace sharded_map_internal {

// Freed trie nodes of one size, kept by the thread for its next maps: the
// effects states of a run make and drop thousands of them. A thread keeps
// a bounded number; the rest go back to the heap, as does every node freed
// once the thread's list is gone at its end.
template <size_t kSize>
class NodePool {
 public:
  static void* take() {
    List* list = per_thread<NodePool, List>();
    if (list == nullptr || list->head == nullptr) return ::operator new(kSize);
    Free* node = list->head;
    list->head = node->next;
    --list->count;
    return node;
  }
  static void give(void* memory) {
    List* list = per_thread<NodePool, List>();
    if (list == nullptr || list->count >= kKept) {
      ::operator delete(memory);
      return;
    }
    list->head = new (memory) Free{list->head};
    ++list->count;
  }

 private:
  static constexpr size_t kKept = 1024;
  struct Free {
    Free* next;
  };
  static_assert(kSize >= sizeof(Free));
  struct List {
    Free* head = nullptr;
    size_t count = 0;
    List() = default;
    List(const List&) = delete;
    List& operator=(const List&) = delete;
    ~List() {
      while (head != nullptr) ::operator delete(std::exchange(head, head->next));
    }
  };
};

}  // namespace sharded_map_internal

template <typename Key, typename Value>
class ShardedMap {
  // Keys per chunk: 64 for small values, 16 for large ones, so that copying
  // a chunk before a write stays about a kilobyte.
  static constexpr unsigned kChunkBits = sizeof(Value) <= 16 ? 6 : 4;
  static constexpr unsigned kChunkKeys = 1u << kChunkBits;
  static_assert(kChunkKeys <= 64, "a chunk's presence bits fit in one word");
  // The entries a join compares as one block of 64 bytes; one for large ones.
  static constexpr unsigned kGroupKeys = sizeof(Value) <= 4 ? 16 : 1;
  static constexpr uint64_t kGroupMask = (uint64_t(1) << kGroupKeys) - 1;

  struct Leaf;

 public:
  const Value* find(Key key) const {
    const Leaf* leaf = find_leaf(key);
    if (leaf == nullptr) return nullptr;
    const unsigned slot = slot_of(key);
    return leaf->has(slot) ? &leaf->values[slot] : nullptr;
  }
  // The entry for `key`, default-constructed when absent.
  Value& at(Key key) {
    Leaf& leaf = own_leaf(key);
    const unsigned slot = slot_of(key);
    if (!leaf.has(slot)) {
      // An absent slot still holds the value it was made with.
      leaf.present |= uint64_t(1) << slot;
      ++size_;
    }
    return leaf.values[slot];
  }
  void insert_or_assign(Key key, Value value) { at(key) = std::move(value); }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  template <typename F>
  void for_each(F&& f) const {
    auto each = [&](const Leaf& leaf) { leaf.each(f); };
    for (size_t i = 0; i < regions_.size(); ++i) visit_all(regions_[i].root.get(), each);
  }
  // The entries of `other` in the chunks it does not share with this map.
  // `f` may change this map: the chunks are gathered before the first call
  // (`other` keeps them alive).
  template <typename F>
  void for_each_unshared(const ShardedMap& other, F&& f) const {
    absl::InlinedVector<const Leaf*, 16> leaves;
    auto gather = [&](const Leaf& leaf) { leaves.push_back(&leaf); };
    unshared_chunks(other, gather);
    for (const Leaf* leaf : leaves) leaf->each(f);
  }
  // Folds the entries of `other` in the chunks it does not share with this
  // map into this one: `needs(now, theirs)` says whether the entry must be
  // written (`now` is null when this map lacks the key), and
  // `write(slot, present, theirs)` writes it (`slot` holds a default value
  // when the key was absent). A chunk is looked up once, and copied only when written.
  // `needs` must answer false for an entry equal to the one held: a chunk
  // whose entries are byte for byte this map's (a copy that was written
  // with what it held) is skipped whole, and so is each entry byte for byte
  // the one held, without asking. It must answer true for an entry this
  // map lacks, and `write` must then give the entry the other's value: a
  // chunk this map lacks altogether is taken whole, shared with `other`,
  // without asking. Answers whether some chunk was taken so.
  template <typename Needs, typename Write>
  bool merge_unshared(const ShardedMap& other, Needs&& needs, Write&& write) {
    absl::InlinedVector<const Leaf*, 16> leaves;
    auto gather = [&](const Leaf& leaf) { leaves.push_back(&leaf); };
    unshared_chunks(other, gather);
    bool took = false;
    for (const Leaf* theirs : leaves) {
      const Key first = Key(uint64_t(theirs->chunk) << kChunkBits);
      const Leaf* mine = find_leaf(first);
      if (mine == nullptr) {
        take_leaf(other, *theirs);
        took = true;
        continue;
      }
      if (mine->same_bytes(*theirs)) continue;
      uint64_t asked = theirs->present;
      if constexpr (kGroupKeys > 1) {
        // Runs of small entries compared a run at a time: a run this map
        // holds byte for byte is left out. A slot is written only once its
        // turn comes, so the runs ahead still hold the bytes compared here.
        if (mine != nullptr) {
          for (unsigned at = 0; at < kChunkKeys; at += kGroupKeys) {
            const uint64_t run = kGroupMask << at;
            if ((asked & run) == 0 || (asked & run & ~mine->present) != 0) continue;
            if (std::memcmp(static_cast<const void*>(&mine->values[at]),
                            static_cast<const void*>(&theirs->values[at]),
                            kGroupKeys * sizeof(Value)) == 0) {
              asked &= ~run;
            }
          }
        }
      }
      Leaf* owned = nullptr;
      for (uint64_t bits = asked; bits != 0; bits &= bits - 1) {
        const unsigned slot = unsigned(std::countr_zero(bits));
        const Leaf* now = owned != nullptr ? owned : mine;
        const Value* held = now != nullptr && now->has(slot) ? &now->values[slot] : nullptr;
        // An entry byte for byte the one held is one `needs` turns down.
        if (held != nullptr && std::memcmp(static_cast<const void*>(held),
                                           static_cast<const void*>(&theirs->values[slot]),
                                           sizeof(Value)) == 0) {
          continue;
        }
        if (!needs(held, theirs->values[slot])) continue;
        if (owned == nullptr) owned = &own_leaf(first);
        const bool present = owned->has(slot);
        if (!present) {
          owned->present |= uint64_t(1) << slot;
          ++size_;
        }
        write(owned->values[slot], present, theirs->values[slot]);
      }
    }
    return took;
  }
  // How many entries `for_each_unshared(other, ...)` visits, counted up
  // to `limit` at most: the walk stops there, so that asking whether one
  // side is cheaper costs what the cheaper side costs.
  size_t unshared_count(const ShardedMap& other, size_t limit = SIZE_MAX) const {
    size_t count = 0;
    auto add = [&](const Leaf& leaf) {
      count += size_t(std::popcount(leaf.present));
      return count < limit;
    };
    unshared_chunks(other, add);
    return std::min(count, limit);
  }

  friend bool operator==(const ShardedMap& a, const ShardedMap& b) {
    if (a.size_ != b.size_) return false;
    bool equal = true;
    a.for_each([&](Key key, const Value& value) {
      const Value* other = b.find(key);
      equal = equal && other != nullptr && *other == value;
    });
    return equal;
  }

 private:
  static constexpr unsigned kDigitBits = 4;  // children per trie node: 16
  static constexpr unsigned kFan = 1u << kDigitBits;
  static constexpr unsigned kLowBits = 32;  // chunk indices per region: 2^32
  static constexpr unsigned kMaxHeight = kLowBits / kDigitBits;

  static uint64_t chunk_of(Key key) { return uint64_t(key) >> kChunkBits; }
  static uint64_t high_of(Key key) { return chunk_of(key) >> kLowBits; }
  static uint32_t low_of(Key key) { return uint32_t(chunk_of(key)); }
  static unsigned slot_of(Key key) { return unsigned(uint64_t(key) & (kChunkKeys - 1)); }
  static unsigned digit(uint32_t low, unsigned level) {
    return (low >> (level * kDigitBits)) & (kFan - 1);
  }
  // The chunk indices a subtree of this height spans, as a shift.
  static unsigned span_bits(unsigned height) { return height * kDigitBits; }

  // A trie node: an inner node of kids or a leaf holding one chunk.
  struct Node {
    uint32_t refs = 1;
    bool leaf = false;
  };
  static void release(Node* node);
  // A counted reference to a node; null when empty.
  class Ref {
   public:
    Ref() = default;
    explicit Ref(Node* node) : node_(node) {}
    Ref(const Ref& other) : node_(other.node_) {
      if (node_ != nullptr) ++node_->refs;
    }
    Ref(Ref&& other) noexcept : node_(std::exchange(other.node_, nullptr)) {}
    Ref& operator=(Ref other) noexcept {
      std::swap(node_, other.node_);
      return *this;
    }
    ~Ref() {
      if (node_ != nullptr && --node_->refs == 0) release(node_);
    }
    Node* get() const { return node_; }
    Node* operator->() const { return node_; }
    explicit operator bool() const { return node_ != nullptr; }

   private:
    Node* node_ = nullptr;
  };
  struct Inner : Node {
    Inner() { this->leaf = false; }
    Inner(const Inner& other) : Node{1, false}, kids(other.kids) {}
    std::array<Ref, kFan> kids{};
  };
  // The chunk's entries by their low key bits, with a bit per present one.
  struct Leaf : Node {
    Leaf() { this->leaf = true; }
    Leaf(const Leaf& other)
        : Node{1, true}, present(other.present), chunk(other.chunk), values(other.values) {}
    bool has(unsigned slot) const { return (present >> slot) & 1; }
    // Equal bytes are equal entries (absent slots keep the value they were
    // made with, so they compare too); unequal bytes may still be equal
    // entries, which the caller then compares one by one.
    bool same_bytes(const Leaf& other) const {
      return present == other.present &&
             std::memcmp(static_cast<const void*>(values.data()),
                         static_cast<const void*>(other.values.data()), sizeof(values)) == 0;
    }
    template <typename F>
    void each(F& f) const {
      for (uint64_t bits = present; bits != 0; bits &= bits - 1) {
        const unsigned slot = unsigned(std::countr_zero(bits));
        f(Key((uint64_t(chunk) << kChunkBits) | slot), values[slot]);
      }
    }
    uint64_t present = 0;
    uint64_t chunk = 0;  // the chunk index of the keys held here
    std::array<Value, kChunkKeys> values{};
  };

  // The keys that share their bits above the low ones, in a trie of
  // `height` levels over the chunk indices from `base` (aligned to the span).
  struct Region {
    uint64_t high = 0;
    uint32_t base = 0;
    unsigned height = 0;
    Ref root{};
    bool covers(uint32_t low) const {
      return height >= kMaxHeight || (low >> span_bits(height)) == (base >> span_bits(height));
    }
  };

  // The leaf of the key's chunk, when there is one. Lookups cluster, and
  // most effects read two values in turn (the source and the target of a
  // flow), so the last two chunks looked up or written are remembered.
  const Leaf* find_leaf(Key key) const {
    const uint64_t chunk = chunk_of(key);
    if (last_.chunk[0] == chunk) return last_.leaf[0];
    if (last_.chunk[1] == chunk) return last_.leaf[1];
    const Leaf* found = descend(key);
    last_.remember(chunk, found);
    return found;
  }
  const Leaf* descend(Key key) const {
    const Region* region = region_of(high_of(key));
    if (region == nullptr || !region->covers(low_of(key))) return nullptr;
    const Node* node = region->root.get();
    for (unsigned level = region->height; node != nullptr && level > 0; --level) {
      node = static_cast<const Inner*>(node)->kids[digit(low_of(key), level - 1)].get();
    }
    return static_cast<const Leaf*>(node);
  }

  // The leaves (or their absence) of two chunks, the later first. A write
  // replaces only the leaf of the chunk it writes, so the entries stay right
  // when every write remembers its own leaf (over the entry of the same
  // chunk, so that no chunk is held twice); a copy of the map holds the
  // same leaves, and a map moved from forgets. No key's chunk is kNone.
  struct LastLeaf {
    static constexpr uint64_t kNone = UINT64_MAX;
    LastLeaf() = default;
    LastLeaf(const LastLeaf&) = default;
    LastLeaf& operator=(const LastLeaf&) = default;
    LastLeaf(LastLeaf&& other) noexcept : LastLeaf(other) { other.forget(); }
    LastLeaf& operator=(LastLeaf&& other) noexcept {
      *this = static_cast<const LastLeaf&>(other);
      other.forget();
      return *this;
    }
    void forget() { chunk[0] = chunk[1] = kNone; }
    void remember(uint64_t at, const Leaf* found) {
      // An older entry of the same chunk is overwritten by the shift.
      if (chunk[0] != at) {
        chunk[1] = chunk[0];
        leaf[1] = leaf[0];
        chunk[0] = at;
      }
      leaf[0] = found;
    }
    uint64_t chunk[2] = {kNone, kNone};
    const Leaf* leaf[2] = {nullptr, nullptr};
  };

  const Region* region_of(uint64_t high) const { return regions_.find(high); }

  // The regions of a map: in practice one or two (fresh ids, and the
  // placeholders with their top bit set), held inline so that copying,
  // moving and dropping a state costs a few words; any more go to a list
  // of their own.
  class RegionList {
   public:
    RegionList() = default;
    RegionList(const RegionList& other)
        : head_(other.head_),
          count_(other.count_),
          rest_(other.rest_ ? std::make_unique<std::vector<Region>>(*other.rest_) : nullptr) {}
    RegionList(RegionList&& other) noexcept
        : head_(std::move(other.head_)),
          count_(std::exchange(other.count_, 0)),
          rest_(std::move(other.rest_)) {}
    RegionList& operator=(const RegionList& other) {
      if (this != &other) *this = RegionList(other);
      return *this;
    }
    RegionList& operator=(RegionList&& other) noexcept {
      head_ = std::move(other.head_);
      count_ = std::exchange(other.count_, 0);
      rest_ = std::move(other.rest_);
      return *this;
    }

    size_t size() const { return count_; }
    const Region& operator[](size_t i) const { return i < kHead ? head_[i] : (*rest_)[i - kHead]; }
    Region& operator[](size_t i) { return i < kHead ? head_[i] : (*rest_)[i - kHead]; }
    const Region* find(uint64_t high) const {
      for (size_t i = 0; i < count_; ++i) {
        if ((*this)[i].high == high) return &(*this)[i];
      }
      return nullptr;
    }
    Region* find(uint64_t high) {
      return const_cast<Region*>(static_cast<const RegionList&>(*this).find(high));
    }
    // A new empty region; the others stay where they are.
    Region& add() {
      if (count_ < kHead) {
        head_[count_] = Region{};  // a moved-from list may hold old fields here
        return head_[count_++];
      }
      if (!rest_) rest_ = std::make_unique<std::vector<Region>>();
      ++count_;
      return rest_->emplace_back();
    }

   private:
    static constexpr size_t kHead = 2;
    std::array<Region, kHead> head_{};
    size_t count_ = 0;
    std::unique_ptr<std::vector<Region>> rest_;
  };

  template <typename T, typename... Args>
  static T* make(Args&&... args) {
    void* memory = sharded_map_internal::NodePool<sizeof(T)>::take();
    return new (memory) T(std::forward<Args>(args)...);
  }
  template <typename T>
  static void unmake(T* node) {
    node->~T();
    sharded_map_internal::NodePool<sizeof(T)>::give(node);
  }

  // The node in `slot`, copied first when another map shares it, or made
  // when absent.
  static Inner& own_inner(Ref& slot) {
    if (!slot) {
      slot = Ref(make<Inner>());
    } else if (slot->refs > 1) {
      slot = Ref(make<Inner>(*static_cast<const Inner*>(slot.get())));  // the kids' references
    }
    return *static_cast<Inner*>(slot.get());
  }
  static Leaf& own_leaf_node(Ref& slot, uint64_t chunk) {
    if (!slot) {
      Leaf* leaf = make<Leaf>();
      leaf->chunk = chunk;
      slot = Ref(leaf);
    } else if (slot->refs > 1) {
      slot = Ref(make<Leaf>(*static_cast<const Leaf*>(slot.get())));
    }
    return *static_cast<Leaf*>(slot.get());
  }

  Leaf& own_leaf(Key key) {
    if (owned_.valid && owned_.chunk == chunk_of(key)) {
      last_.remember(owned_.chunk, owned_.leaf);
      return *owned_.leaf;
    }
    Leaf& leaf = own_leaf_node(owned_slot(key), chunk_of(key));
    last_.remember(chunk_of(key), &leaf);
    owned_.remember(chunk_of(key), &leaf);
    return leaf;
  }

  // Shares `theirs`, a leaf of `other`, as this map's leaf of its chunk,
  // which this map lacks. Its entries then have two holders, so `other`
  // forgets the chunk it last made its own.
  void take_leaf(const ShardedMap& other, const Leaf& theirs) {
    other.owned_.valid = false;
    Ref& slot = owned_slot(Key(uint64_t(theirs.chunk) << kChunkBits));
    Leaf* shared = const_cast<Leaf*>(&theirs);  // only its count changes
    ++shared->refs;
    slot = Ref(shared);
    size_ += size_t(std::popcount(theirs.present));
    last_.remember(theirs.chunk, &theirs);
  }

  // The slot of the key's chunk in its trie, every node above it made this
  // map's own (and the trie grown to span the key first).
  Ref& owned_slot(Key key) {
    const uint64_t high = high_of(key);
    const uint32_t low = low_of(key);
    Region* region = regions_.find(high);
    if (region == nullptr) {
      region = &regions_.add();
      region->high = high;
      region->base = low;
    }
    // Grow upward until the trie spans the key: the old root becomes the
    // child that holds its range.
    while (!region->covers(low)) {
      const unsigned height = region->height + 1;
      const uint32_t base =
          height >= kMaxHeight ? 0 : (region->base >> span_bits(height)) << span_bits(height);
      if (region->root) {
        Inner* inner = make<Inner>();
        inner->kids[digit(region->base, height - 1)] = std::move(region->root);
        region->root = Ref(inner);
      }
      region->base = base;
      region->height = height;
    }
    Ref* slot = &region->root;
    for (unsigned level = region->height; level > 0; --level) {
      Inner& node = own_inner(*slot);
      slot = &node.kids[digit(low, level - 1)];
    }
    return *slot;
  }

  // The chunk last made this map's own by a write: every node from the
  // root down to its leaf then has this map as its only holder, so the
  // next write to the chunk goes straight to the leaf. Copying the map
  // shares the root, so a copy or move forgets it on both sides.
  struct OwnedLeaf {
    OwnedLeaf() = default;
    OwnedLeaf(const OwnedLeaf& other) { other.valid = false; }
    OwnedLeaf& operator=(const OwnedLeaf& other) {
      valid = false;
      other.valid = false;
      return *this;
    }
    OwnedLeaf(OwnedLeaf&& other) noexcept { other.valid = false; }
    OwnedLeaf& operator=(OwnedLeaf&& other) noexcept {
      valid = false;
      other.valid = false;
      return *this;
    }
    void remember(uint64_t at, Leaf* found) {
      valid = true;
      chunk = at;
      leaf = found;
    }
    mutable bool valid = false;
    uint64_t chunk = 0;
    Leaf* leaf = nullptr;
  };

  // Calls `f` on a leaf; false when `f` asks to stop the walk.
  template <typename F>
  static bool take(F& f, const Leaf& leaf) {
    if constexpr (std::is_void_v<decltype(f(leaf))>) {
      f(leaf);
      return true;
    } else {
      return f(leaf);
    }
  }

  template <typename F>
  static bool visit_all(const Node* node, F& f) {
    if (node == nullptr) return true;
    if (node->leaf) return take(f, *static_cast<const Leaf*>(node));
    for (const Ref& kid : static_cast<const Inner*>(node)->kids) {
      if (!visit_all(kid.get(), f)) return false;
    }
    return true;
  }

  // The chunks under `b` (height hb, base bb) that are not the very nodes
  // this map holds at the same place under `a` (height ha, base ba).
  template <typename F>
  static bool diff(const Node* a, unsigned ha, uint32_t ba, const Node* b, unsigned hb, uint32_t bb,
                   F& f) {
    if (b == nullptr) return true;
    // Bring `a` down to the height of `b`: the child of `a` whose range
    // holds b's, if a's range holds it at all.
    while (a != nullptr && ha > hb) {
      if (ha < kMaxHeight && (bb >> span_bits(ha)) != (ba >> span_bits(ha))) a = nullptr;
      if (a == nullptr) break;
      a = static_cast<const Inner*>(a)->kids[digit(bb, ha - 1)].get();
      --ha;  // below the top height now, so the shift is in range
      ba = (bb >> span_bits(ha)) << span_bits(ha);
    }
    if (a != nullptr && ha == hb && ba != bb) a = nullptr;
    if (a == b && ha == hb) return true;
    if (b->leaf) return take(f, *static_cast<const Leaf*>(b));
    const auto& kids = static_cast<const Inner*>(b)->kids;
    if (a != nullptr && ha == hb) {
      const auto& mine = static_cast<const Inner*>(a)->kids;
      for (unsigned i = 0; i < kFan; ++i) {
        // The same kid (or none on both sides) holds nothing unshared:
        // most kids of a node on a changed path are such.
        if (mine[i].get() == kids[i].get()) continue;
        const uint32_t base = bb + (uint32_t(i) << span_bits(hb - 1));
        if (!diff(mine[i].get(), hb - 1, base, kids[i].get(), hb - 1, base, f)) return false;
      }
      return true;
    }
    // `a` is lower than `b` (or absent): each child of `b` meets `a` when
    // a's range lies inside it.
    for (unsigned i = 0; i < kFan; ++i) {
      const uint32_t base = bb + (uint32_t(i) << span_bits(hb - 1));
      const bool inside = a != nullptr && (ba >> span_bits(hb - 1)) == (base >> span_bits(hb - 1));
      if (!diff(inside ? a : nullptr, ha, ba, kids[i].get(), hb - 1, base, f)) return false;
    }
    return true;
  }

  template <typename F>
  void unshared_chunks(const ShardedMap& other, F& f) const {
    for (size_t i = 0; i < other.regions_.size(); ++i) {
      const Region& theirs = other.regions_[i];
      const Region* mine = region_of(theirs.high);
      const bool go_on = mine == nullptr ? visit_all(theirs.root.get(), f)
                                         : diff(mine->root.get(), mine->height, mine->base,
                                                theirs.root.get(), theirs.height, theirs.base, f);
      if (!go_on) return;
    }
  }

  RegionList regions_{};
  size_t size_ = 0;
  mutable LastLeaf last_{};
  OwnedLeaf owned_{};
};

template <typename Key, typename Value>
void ShardedMap<Key, Value>::release(Node* node) {
  if (node->leaf) {
    unmake(static_cast<Leaf*>(node));
  } else {
    unmake(static_cast<Inner*>(node));
  }
}

}  // namespace nuv::vavuv
