#include "nuv_index/index/index.h"

#include <gtest/gtest.h>

namespace nuv {
namespace {

NUV_DEFINE_INDEX_TYPE(ReferenceId);
NUV_DEFINE_INDEX_TYPE(ScopeId);

TEST(IdxTest, StoredAsComplementWithZeroForAbsent) {
  EXPECT_TRUE(ReferenceId().is_none());
  EXPECT_EQ(ReferenceId().raw(), 0u);
  const ReferenceId first = ReferenceId::from_usize(0);
  EXPECT_EQ(first.raw(), 0xFFFFFFFFu);
  EXPECT_EQ(first.index(), 0u);
  EXPECT_TRUE(first.is_some());
  EXPECT_EQ(ReferenceId::from_usize(0xFFFFFFFE).raw(), 1u);
  EXPECT_EQ(debug_text(ReferenceId::from_raw(0xFFFFFFFE)), "ReferenceId(1)");
  EXPECT_EQ(debug_text(ScopeId::from_usize(42)), "ScopeId(42)");
  static_assert(sizeof(ReferenceId) == 4);
}

TEST(IdxTest, IndexBeyondTheLimitIsAnInternalError) {
  try {
    ReferenceId::from_usize(0xFFFFFFFF);
    FAIL();
  } catch (const InternalError& e) {
    EXPECT_EQ(e.message(), "index_vec index overflow");
  }
}

TEST(IndexVecTest, PushReturnsConsecutiveIdsAndLookupsAreChecked) {
  IndexVec<ScopeId, int> table;
  const ScopeId a = table.push(10);
  const ScopeId b = table.push(20);
  EXPECT_EQ(a.index(), 0u);
  EXPECT_EQ(b.index(), 1u);
  EXPECT_EQ(table[b], 20);
  EXPECT_EQ(table.next_id().index(), 2u);
  try {
    (void)table[ScopeId::from_usize(2)];
    FAIL();
  } catch (const InternalError& e) {
    EXPECT_EQ(e.message(), "index out of bounds: the len is 2 but the index is 2");
  }
}

}  // namespace
}  // namespace nuv
