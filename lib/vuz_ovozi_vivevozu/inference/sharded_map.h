// A hash map whose copies share structure: the entries live in chunks of
// neighbouring keys, and the chunks hang from a persistent 16-way trie.
// A copy costs one reference; a change copies the path to the chunk it
// touches and that chunk. Ids are drawn in order, so what a later block
// adds lands in new chunks and leaves the older ones shared, and two maps
// that came from one are compared by walking only the subtrees they do not
// share. The reference counts are plain: a map and its copies stay on the
// thread that made them.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/container/inlined_vector.h"

namespace nuv::vavuv {

template <typename Key, typename Value>
class ShardedMap {
 public:
  using Chunk = absl::flat_hash_map<Key, Value>;

  const Value* find(Key key) const {
    const Region* region = region_of(high_of(key));
    if (region == nullptr || !region->covers(low_of(key))) return nullptr;
    const Node* node = region->root.get();
    for (unsigned level = region->height; node != nullptr && level > 0; --level) {
      node = std::get<Kids>(node->data)[digit(low_of(key), level - 1)].get();
    }
    if (node == nullptr) return nullptr;
    const Chunk& chunk = std::get<Chunk>(node->data);
    auto it = chunk.find(key);
    return it == chunk.end() ? nullptr : &it->second;
  }
  // The entry for `key`, default-constructed when absent.
  Value& at(Key key) {
    Chunk& chunk = own_chunk(key);
    auto [it, inserted] = chunk.try_emplace(key);
    size_ += inserted;
    return it->second;
  }
  void insert_or_assign(Key key, Value value) { at(key) = std::move(value); }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  template <typename F>
  void for_each(F&& f) const {
    auto each = [&](const Chunk& chunk) {
      for (const auto& [key, value] : chunk) f(key, value);
    };
    for (const Region& region : regions_) visit_all(region.root.get(), each);
  }
  // The entries of `other` in the chunks it does not share with this map.
  // `f` may change this map: the entries are gathered before the first call.
  template <typename F>
  void for_each_unshared(const ShardedMap& other, F&& f) const {
    std::vector<std::pair<Key, const Value*>> entries;
    auto gather = [&](const Chunk& chunk) {
      for (const auto& [key, value] : chunk) entries.emplace_back(key, &value);
    };
    unshared_chunks(other, gather);
    for (const auto& [key, value] : entries) f(key, *value);
  }
  // How many entries `for_each_unshared(other, ...)` visits, counted up
  // to `limit` at most: the walk stops there, so that asking whether one
  // side is cheaper costs what the cheaper side costs.
  size_t unshared_count(const ShardedMap& other, size_t limit = SIZE_MAX) const {
    size_t count = 0;
    auto add = [&](const Chunk& chunk) {
      count += chunk.size();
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
  static constexpr unsigned kChunkBits = 6;  // keys per chunk: 64
  static constexpr unsigned kDigitBits = 4;  // children per trie node: 16
  static constexpr unsigned kFan = 1u << kDigitBits;
  static constexpr unsigned kLowBits = 32;  // chunk indices per region: 2^32
  static constexpr unsigned kMaxHeight = kLowBits / kDigitBits;

  static uint64_t chunk_of(Key key) { return uint64_t(key) >> kChunkBits; }
  static uint64_t high_of(Key key) { return chunk_of(key) >> kLowBits; }
  static uint32_t low_of(Key key) { return uint32_t(chunk_of(key)); }
  static unsigned digit(uint32_t low, unsigned level) {
    return (low >> (level * kDigitBits)) & (kFan - 1);
  }
  // The chunk indices a subtree of this height spans, as a shift.
  static unsigned span_bits(unsigned height) { return height * kDigitBits; }

  struct Node;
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
      if (node_ != nullptr && --node_->refs == 0) delete node_;
    }
    Node* get() const { return node_; }
    Node* operator->() const { return node_; }
    explicit operator bool() const { return node_ != nullptr; }

   private:
    Node* node_ = nullptr;
  };
  using Kids = std::array<Ref, kFan>;
  struct Node {
    explicit Node(Kids kids) : data(std::move(kids)) {}
    explicit Node(Chunk chunk) : data(std::move(chunk)) {}
    uint32_t refs = 1;
    std::variant<Kids, Chunk> data;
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

  const Region* region_of(uint64_t high) const {
    for (const Region& region : regions_) {
      if (region.high == high) return &region;
    }
    return nullptr;
  }

  // The node in `slot`, copied first when another map shares it, or made
  // when absent.
  static Node& own(Ref& slot, bool leaf) {
    if (!slot) {
      slot = leaf ? Ref(new Node(Chunk{})) : Ref(new Node(Kids{}));
    } else if (slot->refs > 1) {
      slot = Ref(new Node(*slot.get()));  // copies the kids' references or the chunk
      slot->refs = 1;
    }
    return *slot.get();
  }

  Chunk& own_chunk(Key key) {
    const uint64_t high = high_of(key);
    const uint32_t low = low_of(key);
    Region* region = nullptr;
    for (Region& r : regions_) {
      if (r.high == high) region = &r;
    }
    if (region == nullptr) {
      region = &regions_.emplace_back();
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
        Kids kids{};
        kids[digit(region->base, height - 1)] = std::move(region->root);
        region->root = Ref(new Node(std::move(kids)));
      }
      region->base = base;
      region->height = height;
    }
    Ref* slot = &region->root;
    for (unsigned level = region->height; level > 0; --level) {
      Node& node = own(*slot, false);
      slot = &std::get<Kids>(node.data)[digit(low, level - 1)];
    }
    return std::get<Chunk>(own(*slot, true).data);
  }

  // Calls `f` on a chunk; false when `f` asks to stop the walk.
  template <typename F>
  static bool take(F& f, const Chunk& chunk) {
    if constexpr (std::is_void_v<decltype(f(chunk))>) {
      f(chunk);
      return true;
    } else {
      return f(chunk);
    }
  }

  template <typename F>
  static bool visit_all(const Node* node, F& f) {
    if (node == nullptr) return true;
    if (const Chunk* chunk = std::get_if<Chunk>(&node->data)) return take(f, *chunk);
    for (const Ref& kid : std::get<Kids>(node->data)) {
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
      a = std::get<Kids>(a->data)[digit(bb, ha - 1)].get();
      --ha;  // below the top height now, so the shift is in range
      ba = (bb >> span_bits(ha)) << span_bits(ha);
    }
    if (a != nullptr && ha == hb && ba != bb) a = nullptr;
    if (a == b && ha == hb) return true;
    if (const Chunk* chunk = std::get_if<Chunk>(&b->data)) return take(f, *chunk);
    const Kids& kids = std::get<Kids>(b->data);
    if (a != nullptr && ha == hb) {
      const Kids& mine = std::get<Kids>(a->data);
      for (unsigned i = 0; i < kFan; ++i) {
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
    for (const Region& theirs : other.regions_) {
      const Region* mine = region_of(theirs.high);
      const bool go_on = mine == nullptr ? visit_all(theirs.root.get(), f)
                                         : diff(mine->root.get(), mine->height, mine->base,
                                                theirs.root.get(), theirs.height, theirs.base, f);
      if (!go_on) return;
    }
  }

  absl::InlinedVector<Region, 2> regions_{};
  size_t size_ = 0;
};

}  // namespace nuv::vavuv
