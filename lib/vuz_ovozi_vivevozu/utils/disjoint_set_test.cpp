#include "vuz_ovozi_vivevozu/utils/disjoint_set.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace nuv::vavuv
