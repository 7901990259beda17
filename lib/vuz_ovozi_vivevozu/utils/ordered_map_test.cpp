#include "vuz_ovozi_vivevozu/utils/ordered_map.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "nuv_allocator/arena/allocator.h"

namespace nuv::vavuv {
namespace {

struct Small {
  uint32_t a;
  uint32_t b;
  friend bool operator==(Small, Small) = default;
};

// Both storages behave the same; the fixture makes either.
template <typename Map>
struct MapMaker;

template <>
struct MapMaker<OrderedMap<uint32_t, Small>> {
  static OrderedMap<uint32_t, Small> make(Allocator&) { return {}; }
};

template <>
struct MapMaker<ArenaOrderedMap<uint32_t, Small>> {
  static ArenaOrderedMap<uint32_t, Small> make(Allocator& allocator) {
    return ArenaOrderedMap<uint32_t, Small>(allocator);
  }
};

template <typename Map>
class OrderedMapTest : public ::testing::Test {
 protected:
  Allocator allocator;
  Map map = MapMaker<Map>::make(allocator);

  std::vector<uint32_t> keys() const {
    std::vector<uint32_t> out;
    for (uint32_t k : map.keys()) out.push_back(k);
    return out;
  }
};

using MapTypes = ::testing::Types<OrderedMap<uint32_t, Small>, ArenaOrderedMap<uint32_t, Small>>;
TYPED_TEST_SUITE(OrderedMapTest, MapTypes);

TYPED_TEST(OrderedMapTest, ReplacementKeepsFirstInsertionOrder) {
  auto& map = this->map;
  EXPECT_FALSE(map.insert(5, {5, 0}).has_value());
  EXPECT_FALSE(map.insert(2, {2, 0}).has_value());
  EXPECT_FALSE(map.insert(9, {9, 0}).has_value());
  std::optional<Small> old = map.insert(2, {2, 1});
  ASSERT_TRUE(old.has_value());
  EXPECT_EQ(*old, (Small{2, 0}));
  EXPECT_EQ(this->keys(), (std::vector<uint32_t>{5, 2, 9}));
  EXPECT_EQ(map[2], (Small{2, 1}));
  EXPECT_EQ(map.len(), 3u);

  std::vector<Small> values;
  for (const Small& v : map.values()) values.push_back(v);
  EXPECT_EQ(values, (std::vector<Small>{{5, 0}, {2, 1}, {9, 0}}));

  for (Small& v : map.values_mut()) v.b += 10;
  EXPECT_EQ(map[5].b, 10u);
  EXPECT_EQ(map[2].b, 11u);
}

TYPED_TEST(OrderedMapTest, RemovalShiftsLaterEntriesAndKeepsLookups) {
  auto& map = this->map;
  map.insert(5, {5, 0});
  map.insert(2, {2, 0});
  map.insert(9, {9, 0});
  std::optional<Small> removed = map.remove(5);
  ASSERT_TRUE(removed.has_value());
  EXPECT_EQ(*removed, (Small{5, 0}));
  EXPECT_EQ(this->keys(), (std::vector<uint32_t>{2, 9}));
  ASSERT_NE(map.get(9), nullptr);
  EXPECT_EQ(*map.get(9), (Small{9, 0}));
  EXPECT_FALSE(map.contains_key(5));
  EXPECT_EQ(map.get(5), nullptr);

  // An absent key changes nothing.
  EXPECT_FALSE(map.remove(5).has_value());
  EXPECT_FALSE(map.remove(77).has_value());
  EXPECT_EQ(this->keys(), (std::vector<uint32_t>{2, 9}));

  // A removed key comes back at the end.
  map.insert(5, {5, 1});
  EXPECT_EQ(this->keys(), (std::vector<uint32_t>{2, 9, 5}));
  map[9].b = 7;
  EXPECT_EQ(map.get(9)->b, 7u);
}

TYPED_TEST(OrderedMapTest, IndexStaysConsistentThroughManyRemovals) {
  auto& map = this->map;
  for (uint32_t k = 0; k < 200; ++k) map.insert(k * 7 % 211, {k, 0});
  std::vector<uint32_t> expected;
  for (uint32_t k = 0; k < 200; ++k) {
    const uint32_t key = k * 7 % 211;
    if (k % 3 == 0) {
      EXPECT_TRUE(map.remove(key).has_value());
    } else {
      expected.push_back(key);
    }
  }
  EXPECT_EQ(this->keys(), expected);
  for (size_t i = 0; i < expected.size(); ++i) {
    ASSERT_NE(map.get(expected[i]), nullptr);
    EXPECT_EQ(map[expected[i]].a * 7 % 211, expected[i]);
  }
  EXPECT_EQ(map.len(), expected.size());
}

// Room made ahead, past the scan size and below the entries held, changes
// no entry, order or lookup, and inserts after it go on as before.
TYPED_TEST(OrderedMapTest, ReservingKeepsEntriesAndOrder) {
  auto& map = this->map;
  const uint32_t counts[] = {0, 3, 40};  // none, below the scan size, past it
  std::vector<uint32_t> expected;
  uint32_t next_key = 0;
  for (uint32_t count : counts) {
    SCOPED_TRACE(count);
    for (; next_key < count; ++next_key) {
      map.insert(next_key * 5 % 97, {next_key, 0});
      expected.push_back(next_key * 5 % 97);
    }
    for (uint32_t room : {0u, count / 2, count + 100}) {
      map.reserve(room);
      ASSERT_EQ(this->keys(), expected);
      for (uint32_t k = 0; k < count; ++k) ASSERT_EQ(map[k * 5 % 97].a, k);
    }
  }
  map.insert(500, {500, 0});
  map.insert(3 * 5 % 97, {3, 1});
  expected.push_back(500);
  EXPECT_EQ(this->keys(), expected);
  EXPECT_EQ(map[15], (Small{3, 1}));
}

// An index made ahead over a window of keys answers as the one built on
// the way would: for keys inside the window, outside it on either side and
// spread wide, through removals, and with keys never inserted.
TYPED_TEST(OrderedMapTest, IndexPreparedAheadAgreesWithTheEntries) {
  struct Case {
    const char* what;
    uint32_t low, high;
    std::vector<uint32_t> keys;
  };
  const Case cases[] = {
      {"inside", 100, 140, {120, 100, 140, 101, 139, 130, 110, 105, 115, 125, 135}},
      {"below and above", 100, 110, {105, 99, 111, 40, 180, 100, 110, 101, 109, 60, 150}},
      {"spread wide", 0, 20, {3, 1'000'000, 7, 2'000'000'000, 0, 20, 11, 12, 13, 14, 15}},
      {"a window of one", 7, 7, {7, 8, 6, 9, 5, 10, 4, 11, 3, 12}},
  };
  // Each filled by inserts or by appends of keys known absent, which skip
  // the lookup but must keep the index as the inserts do, past the scan
  // limit and with or without an index prepared ahead.
  struct Fill {
    const Case* c;
    bool appended, prepared;
  };
  std::vector<Fill> fills;
  for (const Case& c : cases) {
    for (const bool appended : {false, true}) {
      for (const bool prepared : {true, false}) fills.push_back({&c, appended, prepared});
    }
  }
  for (const Fill& fill : fills) {
    const Case& c = *fill.c;
    SCOPED_TRACE(c.what);
    SCOPED_TRACE(fill.appended ? "appended" : "inserted");
    SCOPED_TRACE(fill.prepared ? "prepared" : "built");
    auto map = MapMaker<TypeParam>::make(this->allocator);
    if (fill.prepared) map.prepare_index(c.low, c.high);
    std::vector<uint32_t> expected;
    for (uint32_t i = 0; i < c.keys.size(); ++i) {
      if (fill.appended) {
        map.append_absent(c.keys[i], Small{i, 0});
      } else {
        EXPECT_FALSE(map.insert(c.keys[i], {i, 0}).has_value());
      }
      expected.push_back(c.keys[i]);
    }
    EXPECT_TRUE(map.insert(c.keys[2], {2, 1}).has_value());
    for (uint32_t i = 0; i < c.keys.size(); i += 3) {
      EXPECT_TRUE(map.remove(c.keys[i]).has_value());
      expected.erase(std::find(expected.begin(), expected.end(), c.keys[i]));
    }
    std::vector<uint32_t> keys;
    for (uint32_t k : map.keys()) keys.push_back(k);
    EXPECT_EQ(keys, expected);
    for (uint32_t i = 0; i < c.keys.size(); ++i) {
      const bool present = std::find(expected.begin(), expected.end(), c.keys[i]) != expected.end();
      ASSERT_EQ(map.contains_key(c.keys[i]), present) << c.keys[i];
      if (present) {
        EXPECT_EQ(map.get(c.keys[i])->a, i);
      }
    }
    for (uint32_t absent : {c.low + 1'000u, c.high + 1'000'000u, 2'000'000'001u}) {
      if (std::find(c.keys.begin(), c.keys.end(), absent) == c.keys.end()) {
        EXPECT_FALSE(map.contains_key(absent)) << absent;
      }
    }
  }
}

// A cleared map, refilled, holds only the new entries, whatever index the
// old ones had (none, a dense window, a hash map) and wherever the new keys
// fall: a cleared map that kept an old position would answer for a key it
// no longer holds, or place a new key's lookup on an old entry.
TYPED_TEST(OrderedMapTest, ClearedMapRefilledHoldsOnlyTheNewEntries) {
  struct Fill {
    const char* what;
    uint32_t count;
    uint32_t (*key)(uint32_t i);
  };
  const Fill fills[] = {
      {"few", 5, [](uint32_t i) { return i * 2; }},
      {"dense", 40, [](uint32_t i) { return 100 + i; }},
      {"spread", 40, [](uint32_t i) { return i * 100'003u; }},
      {"dense, other keys", 30, [](uint32_t i) { return 120 + i * 2; }},
      {"few again", 3, [](uint32_t i) { return 101 + i; }},
  };
  auto& map = this->map;
  for (size_t round = 0; round < 2 * std::size(fills); ++round) {
    const Fill& fill = fills[round % std::size(fills)];
    const Fill& before = fills[(round + std::size(fills) - 1) % std::size(fills)];
    SCOPED_TRACE(fill.what);
    map.clear();
    EXPECT_TRUE(map.is_empty());
    for (uint32_t i = 0; i < before.count; ++i) ASSERT_FALSE(map.contains_key(before.key(i)));
    std::vector<uint32_t> expected;
    for (uint32_t i = 0; i < fill.count; ++i) {
      EXPECT_FALSE(map.insert(fill.key(i), {i, uint32_t(round)}).has_value());
      expected.push_back(fill.key(i));
    }
    ASSERT_EQ(this->keys(), expected);
    for (uint32_t i = 0; i < fill.count; ++i) {
      ASSERT_NE(map.get(fill.key(i)), nullptr);
      EXPECT_EQ(*map.get(fill.key(i)), (Small{i, uint32_t(round)}));
    }
    for (uint32_t i = 0; i < before.count; ++i) {
      const uint32_t key = before.key(i);
      const bool also_new = std::find(expected.begin(), expected.end(), key) != expected.end();
      EXPECT_EQ(map.contains_key(key), also_new) << key;
    }
  }
}

// Small collections find keys by a scan and build their index once they
// grow; the index is a table over a dense window of keys, widened either way
// as keys arrive, and a hash map once they spread wide. A run of inserts,
// replacements and removals that crosses each of these (and empties the
// map) must agree with a plain list at every step, whatever the keys.
TYPED_TEST(OrderedMapTest, AgreesWithAListWhileGrowingAndShrinking) {
  struct Layout {
    const char* what;
    uint32_t (*key)(uint32_t draw);  // the key of a draw in [0, 48)
  };
  const Layout layouts[] = {
      {"dense from zero", [](uint32_t d) { return d; }},
      {"dense high, at the top of the range", [](uint32_t d) { return UINT32_MAX - d; }},
      {"dense around a large base", [](uint32_t d) { return 1'000'000u + d * 3; }},
      {"spread far apart", [](uint32_t d) { return d * 100'003u; }},
      {"dense, then one far key", [](uint32_t d) { return d == 47 ? 5'000'000u : d; }},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.what);
    auto map = MapMaker<TypeParam>::make(this->allocator);
    std::vector<std::pair<uint32_t, Small>> model;
    uint32_t seed = 12345;
    auto next = [&](uint32_t bound) {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 16) % bound;
    };
    for (uint32_t step = 0; step < 3000; ++step) {
      // Phases of growth and shrinkage over 48 keys, the first phase in
      // falling key order so that the window grows downwards.
      const bool growing = (step / 150) % 2 == 0;
      const uint32_t key = layout.key(step < 48 ? 47 - step : next(48));
      auto in_model =
          std::find_if(model.begin(), model.end(), [&](auto& e) { return e.first == key; });
      if (growing || next(4) == 0) {
        const Small value{key, step};
        // The three insertions in turn: without the old value handed back,
        // with it, and one that keeps a present key's value.
        bool replaces = true;
        if (step % 3 == 0) {
          Small moved = value;
          map.insert_or_assign(key, std::move(moved));
        } else if (step % 3 == 1) {
          const std::optional<Small> old = map.insert(key, value);
          EXPECT_EQ(old.has_value(), in_model != model.end());
          if (old && in_model != model.end()) {
            EXPECT_EQ(*old, in_model->second);
          }
        } else {
          EXPECT_EQ(map.try_insert(key, value), in_model == model.end());
          replaces = false;
        }
        if (in_model == model.end()) {
          model.emplace_back(key, value);
        } else if (replaces) {
          in_model->second = value;
        }
      } else {
        const std::optional<Small> removed = map.remove(key);
        EXPECT_EQ(removed.has_value(), in_model != model.end());
        if (in_model != model.end()) {
          EXPECT_EQ(*removed, in_model->second);
          model.erase(in_model);
        }
      }
      ASSERT_EQ(map.len(), model.size());
      std::vector<uint32_t> model_keys;
      for (const auto& [k, v] : model) model_keys.push_back(k);
      std::vector<uint32_t> keys;
      for (uint32_t k : map.keys()) keys.push_back(k);
      ASSERT_EQ(keys, model_keys) << "step " << step;
      for (uint32_t d = 0; d < 48; ++d) {
        const uint32_t k = layout.key(d);
        auto m = std::find_if(model.begin(), model.end(), [&](auto& e) { return e.first == k; });
        ASSERT_EQ(map.contains_key(k), m != model.end()) << "step " << step << " key " << k;
        if (m != model.end()) {
          EXPECT_EQ(*map.get(k), m->second);
        }
      }
      // Keys never inserted, inside and outside every window.
      ASSERT_FALSE(map.contains_key(layout.key(0) + 1'000u));
      ASSERT_FALSE(map.contains_key(2'000'000'000u));
    }
  }
}

// A map on the heap past its scan size, copied and moved: the copy and the
// target keep every entry, the moved-from map is empty and usable again,
// and none sees changes made to another.
TEST(OrderedMapHeapTest, CopiesAndMovesKeepTheirIndexApart) {
  for (const uint32_t stride : {1u, 100'003u}) {
    SCOPED_TRACE(stride);
    OrderedMap<uint32_t, Small> map;
    for (uint32_t k = 0; k < 40; ++k) map.insert(k * stride, {k, 0});
    auto copy = map;
    copy.insert(40 * stride, {40, 0});
    EXPECT_FALSE(map.contains_key(40 * stride));
    ASSERT_TRUE(copy.remove(3 * stride).has_value());
    EXPECT_TRUE(map.contains_key(3 * stride));

    auto moved = std::move(map);
    for (uint32_t k = 0; k < 40; ++k) {
      ASSERT_NE(moved.get(k * stride), nullptr) << k;
      EXPECT_EQ(moved.get(k * stride)->a, k);
    }
    EXPECT_TRUE(map.is_empty());  // NOLINT(bugprone-use-after-move): reuse is the point
    EXPECT_FALSE(map.contains_key(5 * stride));
    for (uint32_t k = 0; k < 20; ++k) map.insert(k * stride + 7, {k, 1});
    for (uint32_t k = 0; k < 20; ++k) {
      ASSERT_NE(map.get(k * stride + 7), nullptr) << k;
      EXPECT_EQ(map.get(k * stride + 7)->a, k);
    }
    EXPECT_EQ(map.len(), 20u);
    EXPECT_EQ(moved.len(), 40u);
    EXPECT_EQ(copy.len(), 40u);
  }
}

TYPED_TEST(OrderedMapTest, AbsentKeyByIndexRaisesAnInternalError) {
  auto& map = this->map;
  map.insert(1, {1, 1});
  try {
    (void)map[2];
    FAIL() << "no exception";
  } catch (const InternalError& error) {
    EXPECT_EQ(error.message(), "OrderedMap: no entry found for key");
  }
  const auto& const_map = map;
  EXPECT_THROW((void)const_map[3], InternalError);
  // The map is still usable afterwards.
  EXPECT_EQ(map[1], (Small{1, 1}));
}

TEST(OrderedMapHeapTest, HoldsValuesThatAreNotTriviallyCopyable) {
  OrderedMap<uint32_t, std::vector<int>> map;
  map.insert(3, {1, 2});
  map.insert(1, {3});
  std::optional<std::vector<int>> old = map.insert(3, {4});
  EXPECT_EQ(*old, (std::vector<int>{1, 2}));
  EXPECT_EQ(map.remove(3), (std::vector<int>{4}));
  EXPECT_EQ(map[1], (std::vector<int>{3}));
  EXPECT_TRUE(map.remove(1).has_value());
  EXPECT_TRUE(map.is_empty());
}

TEST(OrderedSetTest, InsertionOrderAndOrderKeepingRemoval) {
  Allocator allocator;
  OrderedSet<uint32_t> set(allocator);
  EXPECT_TRUE(set.is_empty());
  EXPECT_TRUE(set.insert(4));
  EXPECT_TRUE(set.insert(8));
  EXPECT_TRUE(set.insert(1));
  EXPECT_FALSE(set.insert(4));
  EXPECT_EQ(std::vector<uint32_t>(set.begin(), set.end()), (std::vector<uint32_t>{4, 8, 1}));

  EXPECT_TRUE(set.remove(4));
  EXPECT_FALSE(set.remove(4));
  EXPECT_EQ(std::vector<uint32_t>(set.begin(), set.end()), (std::vector<uint32_t>{8, 1}));
  EXPECT_TRUE(set.contains(1));
  EXPECT_FALSE(set.contains(4));

  // Positions of the shifted ids are right: removing the last one works.
  EXPECT_TRUE(set.remove(1));
  EXPECT_EQ(std::vector<uint32_t>(set.begin(), set.end()), (std::vector<uint32_t>{8}));
  EXPECT_TRUE(set.insert(4));
  EXPECT_EQ(std::vector<uint32_t>(set.begin(), set.end()), (std::vector<uint32_t>{8, 4}));
  EXPECT_EQ(set.len(), 2u);
}

TEST(OrderedSetTest, AgreesWithAListWhileGrowingAndShrinking) {
  Allocator allocator;
  OrderedSet<uint32_t> set(allocator);
  std::vector<uint32_t> model;
  uint32_t seed = 777;
  auto next = [&](uint32_t bound) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % bound;
  };
  for (uint32_t step = 0; step < 3000; ++step) {
    const bool growing = (step / 150) % 2 == 0;
    const uint32_t id = next(24);
    const auto in_model = std::find(model.begin(), model.end(), id);
    if (growing || next(4) == 0) {
      EXPECT_EQ(set.insert(id), in_model == model.end());
      if (in_model == model.end()) model.push_back(id);
    } else {
      EXPECT_EQ(set.remove(id), in_model != model.end());
      if (in_model != model.end()) model.erase(in_model);
    }
    ASSERT_EQ(std::vector<uint32_t>(set.begin(), set.end()), model) << "step " << step;
    for (uint32_t k = 0; k < 24; ++k) {
      ASSERT_EQ(set.contains(k), std::find(model.begin(), model.end(), k) != model.end());
    }
    if (step == 2000) {
      set.clear();
      model.clear();
    }
  }
}

}  // namespace
}  // namespace nuv::vavuv
