#include "vuz_ovozi_vivevozu/utils/disjoint_set.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <memory>
#include <vector>

#include "vuz_ovozi_vivevozu/hir/ids.h"

namespace nuv::vavuv {
namespace {

IdentifierId id(uint32_t n) { return IdentifierId::from_usize(n); }

TEST(DisjointSetTest, FirstItemsRootAbsorbsInFirstEnteredOrder) {
  DisjointSet<IdentifierId> set;
  const IdentifierId a = id(7), b = id(3), c = id(9);
  set.union_all({a, b});
  set.union_all({c, a});
  for (IdentifierId item : {a, b, c}) EXPECT_EQ(set.find(item), c);
  EXPECT_EQ(set.items(), (std::vector<IdentifierId>{a, b, c}));
  // Uniting members of one set changes nothing.
  set.union_all({b, a, c});
  for (IdentifierId item : {a, b, c}) EXPECT_EQ(set.find(item), c);
  EXPECT_EQ(set.size(), 3u);
  // An empty list does nothing; a list of one enters a singleton root.
  set.union_all(std::vector<IdentifierId>{});
  EXPECT_EQ(set.size(), 3u);
  set.union_all({id(1)});
  EXPECT_EQ(set.find(id(1)), id(1));
  EXPECT_EQ(set.size(), 4u);
}

TEST(DisjointSetTest, FindEntersAndFindIfPresentDoesNot) {
  DisjointSet<ReactiveScopeId> set;
  const ReactiveScopeId fresh = ReactiveScopeId::from_usize(4);
  EXPECT_EQ(set.find_if_present(fresh), std::nullopt);
  EXPECT_EQ(set.size(), 0u);
  EXPECT_EQ(set.parent(fresh), std::nullopt);
  EXPECT_EQ(set.find(fresh), fresh);
  EXPECT_EQ(set.size(), 1u);
  EXPECT_EQ(set.find_if_present(fresh), fresh);
  EXPECT_EQ(set.size(), 1u);
}

// Each union hangs the whole chain under a new root, so the first item is
// a hundred thousand links deep; one find walks them without recursion and
// points every one of them straight at the root.
TEST(DisjointSetTest, ALongChainIsFoundIterativelyAndCompressed) {
  constexpr uint32_t kLength = 100000;
  DisjointSet<IdentifierId> set;
  for (uint32_t i = 1; i <= kLength; ++i) set.union_all({id(i), id(i - 1)});
  EXPECT_EQ(set.parent(id(0)), id(1));
  const IdentifierId root = id(kLength);
  EXPECT_EQ(set.find(id(0)), root);
  for (uint32_t i = 0; i <= kLength; ++i) {
    ASSERT_EQ(set.parent(id(i)), root) << i;
  }
  EXPECT_EQ(set.find_if_present(id(kLength / 2)), root);
  EXPECT_EQ(set.items().size(), kLength + 1);
  // Each union enters its new root before the old one.
  EXPECT_EQ(set.items()[0], id(1));
  EXPECT_EQ(set.items()[1], id(0));
}

// Ids met far beyond the items entered so far are kept aside; they must
// stay one item each, found by every lookup, also once the table of nearby
// ids has grown past them, and unite with the others like any item.
TEST(DisjointSetTest, FarIdsStayOneItemAsTheTableGrows) {
  struct Case {
    const char* name;
    uint32_t far;
  };
  const Case cases[] = {
      {"passed by the table later", 12500},
      {"near the table, never passed", 28000},
      {"never reached", 0x7ffffff0u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DisjointSet<IdentifierId> set;
    EXPECT_EQ(set.find(id(c.far)), id(c.far));
    for (uint32_t i = 0; i < 12000; ++i) set.union_all({id(c.far), id(i)});
    EXPECT_EQ(set.size(), 12001u);
    EXPECT_EQ(set.items()[0], id(c.far));
    for (uint32_t i : {0u, 4999u, 5000u, 8999u, 9000u, 11999u}) {
      ASSERT_EQ(set.find(id(i)), id(c.far)) << i;
    }
    EXPECT_EQ(set.find_if_present(id(c.far)), id(c.far));
    EXPECT_EQ(set.parent(id(c.far)), id(c.far));
    EXPECT_EQ(set.parent(id(4999)), id(c.far));
    EXPECT_EQ(set.find_if_present(id(12000)), std::nullopt);
    EXPECT_EQ(set.size(), 12001u);
  }
}


// A plain reference with the same rules: the first item's root survives a
// union, items are listed in first-entered order.
class ReferenceSets {
 public:
  uint32_t find(uint32_t item) {
    if (parent_.emplace(item, item).second) items_.push_back(item);
    while (parent_[item] != item) item = parent_[item];
    return item;
  }
  void unite(uint32_t first, uint32_t other) {
    const uint32_t root = find(first);
    const uint32_t absorbed = find(other);
    if (absorbed != root) parent_[absorbed] = root;
  }
  const std::vector<uint32_t>& items() const { return items_; }

 private:
  std::map<uint32_t, uint32_t> parent_;
  std::vector<uint32_t> items_;
};

// Ids in a band far from 0 (a nested function's), met rising, falling and
// in scattered order: every set, root and the order of entry agree with
// the reference, whichever way the table has to grow.
TEST(DisjointSetTest, IdsFarFromZeroInAnyOrderMatchAReference) {
  struct Case {
    const char* name;
    uint32_t base;
    uint32_t count;
    uint32_t step;  // the n-th id met is base + (n * step) % count
  };
  const Case cases[] = {
      {"rising", 50000, 3000, 1},
      {"falling", 90000, 3000, 2999},
      {"scattered", 70000, 3001, 1234},
      {"near zero, scattered", 3, 2000, 777},
      // Past the room below the first id, and far above it at once.
      {"falling past the first room", 150000, 7000, 6999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DisjointSet<IdentifierId> set;
    ReferenceSets reference;
    for (uint32_t n = 0; n < c.count; ++n) {
      const uint32_t a = c.base + uint32_t((uint64_t(n) * c.step) % c.count);
      // Join with an id met earlier, or start a set of its own.
      const uint32_t b = c.base + uint32_t((uint64_t(n / 3) * c.step) % c.count);
      if (n % 5 == 4) {
        set.union_all({id(a)});
        reference.find(a);
      } else {
        set.union_all({id(a), id(b)});
        reference.unite(a, b);
      }
    }
    ASSERT_EQ(set.size(), reference.items().size());
    for (size_t k = 0; k < reference.items().size(); ++k) {
      const uint32_t item = reference.items()[k];
      ASSERT_EQ(set.items()[k], id(item)) << k;
      ASSERT_EQ(set.find_if_present(id(item)), id(reference.find(item))) << item;
    }
    EXPECT_EQ(set.find_if_present(id(c.base + c.count)), std::nullopt);
    EXPECT_EQ(set.find_if_present(id(c.base > 0 ? c.base - 1 : c.base + c.count + 1)),
              std::nullopt);
  }
}

// The storage of a set that went away serves the next one on the thread:
// that set starts empty, and a set made while another is alive shares
// nothing with it.
TEST(DisjointSetTest, ASetStartsEmptyWhateverCameBefore) {
  {
    DisjointSet<IdentifierId> first;
    for (uint32_t i = 0; i < 500; ++i) first.union_all({id(1000 + i), id(1000)});
  }
  DisjointSet<IdentifierId> second;
  EXPECT_EQ(second.size(), 0u);
  EXPECT_EQ(second.find_if_present(id(1000)), std::nullopt);
  EXPECT_EQ(second.find_if_present(id(1200)), std::nullopt);
  second.union_all({id(7), id(1200)});
  {
    DisjointSet<IdentifierId> inner;
    EXPECT_EQ(inner.find_if_present(id(7)), std::nullopt);
    inner.union_all({id(1200), id(9)});
    EXPECT_EQ(inner.find(id(9)), id(1200));
  }
  EXPECT_EQ(second.find(id(1200)), id(7));
  EXPECT_EQ(second.find_if_present(id(9)), std::nullopt);
  // A moved-from set is empty and usable.
  DisjointSet<IdentifierId> moved = std::move(second);
  EXPECT_EQ(moved.find(id(1200)), id(7));
  EXPECT_EQ(second.size(), 0u);  // NOLINT(bugprone-use-after-move)
  second.union_all({id(3), id(4)});
  EXPECT_EQ(second.find(id(4)), id(3));
  EXPECT_EQ(moved.find_if_present(id(4)), std::nullopt);
}

// A set that went away hands its table on with only its own entries
// cleared: the next set, whose window lands on the same entries at another
// base, finds none of the old slots, whatever the bands of the two.
TEST(DisjointSetTest, AKeptTableShowsNoSlotOfTheSetBefore) {
  struct Case {
    const char* name;
    uint32_t first_base;   // the first set's ids: first_base, first_base + 1, ...
    uint32_t second_base;  // the second set's first id
  };
  const Case cases[] = {
      {"later band", 1000, 20000},
      {"earlier band", 30000, 2000},
      {"same band", 5000, 5000},
      {"near zero", 3, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      DisjointSet<IdentifierId> first;
      for (uint32_t i = 0; i < 600; ++i) first.union_all({id(c.first_base + i)});
      // Grown down as well, so that its entries moved within the table.
      for (uint32_t i = 1; i < 100 && i <= c.first_base; ++i) {
        first.union_all({id(c.first_base - i), id(c.first_base)});
      }
    }
    DisjointSet<IdentifierId> second;
    second.union_all({id(c.second_base)});
    for (uint32_t i = 1; i < 700; ++i) {
      ASSERT_EQ(second.find_if_present(id(c.second_base + i)), std::nullopt) << i;
      ASSERT_EQ(second.parent(id(c.second_base + i)), std::nullopt) << i;
    }
    for (uint32_t i = 0; i < 700; ++i) {
      ASSERT_EQ(second.find_if_present(id(c.first_base + i)),
                c.first_base + i == c.second_base ? std::optional(id(c.second_base)) : std::nullopt)
          << i;
    }
    second.union_all({id(c.second_base + 5), id(c.second_base + 1)});
    EXPECT_EQ(second.size(), 3u);
    EXPECT_EQ(second.find(id(c.second_base + 1)), id(c.second_base + 5));
  }
}

// Sets made inside one another (a pass over a function runs over its nested
// functions while its own set lives) each keep their storage for the next
// sets at that depth: deeper than the thread keeps, and unwound in any
// order, every new set still starts empty and apart from the live ones.
TEST(DisjointSetTest, NestedSetsStartEmptyAtEveryDepth) {
  constexpr uint32_t kDepth = 7;
  for (uint32_t round = 0; round < 3; ++round) {
    std::vector<std::unique_ptr<DisjointSet<IdentifierId>>> live;
    for (uint32_t depth = 0; depth < kDepth; ++depth) {
      live.push_back(std::make_unique<DisjointSet<IdentifierId>>());
      DisjointSet<IdentifierId>& set = *live.back();
      ASSERT_EQ(set.size(), 0u) << round << " " << depth;
      // Every depth and round enters other ids, far apart.
      const uint32_t base = 5000 * (round * kDepth + depth) + 100;
      for (uint32_t d = 0; d < kDepth * 3; ++d) {
        EXPECT_EQ(set.find_if_present(id(5000 * d + 100)), std::nullopt) << round << " " << depth;
      }
      for (uint32_t i = 1; i < 40 + depth; ++i) set.union_all({id(base), id(base + i)});
      EXPECT_EQ(set.find(id(base + 39)), id(base));
      EXPECT_EQ(set.size(), 40u + depth);
    }
    // The outer sets are untouched by the inner ones.
    for (uint32_t depth = 0; depth < kDepth; ++depth) {
      const uint32_t base = 5000 * (round * kDepth + depth) + 100;
      EXPECT_EQ(live[depth]->size(), 40u + depth);
      EXPECT_EQ(live[depth]->find(id(base + 7)), id(base));
    }
    // Unwound from the middle out on even rounds, innermost first on odd.
    while (!live.empty()) {
      const size_t at = round % 2 == 0 ? live.size() / 2 : live.size() - 1;
      live.erase(live.begin() + ptrdiff_t(at));
    }
  }
}

}  // namespace
}  // namespace nuv::vavuv
