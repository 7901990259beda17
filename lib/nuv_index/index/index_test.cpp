/*
 * Pins down the stored form of ids and the bounds checks of the tables they index. Refusals are
 * observed by catching InternalError and comparing its exact message, so a change of wording in
 * the helpers breaks these tests too.
 */
#include "nuv_index/index/index.h"

#include <gtest/gtest.h>

#include <string>

namespace nuv {
namespace {

// Each use makes its own tag type, so the two ids are distinct types and carry their own names
// into debug_text.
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

// The complement of 0xFFFFFFFF is 0, the word for an absent id, so this index has to be refused.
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

// The check compares byte offsets: the first index past the end is refused
// and the last inside is read, for records of every size, an empty table,
// and the largest index, whose byte offset is far past any table.
template <size_t kSize>
void expect_bounds_checked_for_record_size() {
  SCOPED_TRACE(kSize);
  struct Record {
    unsigned char bytes[kSize];
  };
  // Count 0 covers a table without elements, where even index 0 lies past the end.
  for (const size_t count : {size_t{0}, size_t{1}, size_t{5}, size_t{64}}) {
    SCOPED_TRACE(count);
    IndexVec<ScopeId, Record> table;
    for (size_t i = 0; i < count; ++i) {
      Record record{};
      // The last byte is written before the first. With kSize 1 they are the same byte, so i + 1
      // must win, and the check for i + 2 is skipped below.
      record.bytes[kSize - 1] = static_cast<unsigned char>(i + 2);
      record.bytes[0] = static_cast<unsigned char>(i + 1);
      (void)table.push(record);
    }
    // Spare room past the end must not count as inside.
    table.reserve(count + 8);
    for (size_t i = 0; i < count; ++i) {
      const Record& record = table[ScopeId::from_usize(i)];
      EXPECT_EQ(record.bytes[0], static_cast<unsigned char>(i + 1));
      if (kSize > 1) {
        EXPECT_EQ(record.bytes[kSize - 1], static_cast<unsigned char>(i + 2));
      }
    }
    // 0xFFFFFFFE is the largest index an id can hold. Times a 176-byte record it is about 756
    // billion, which overflows 32 bits, so the check must multiply in a wider type.
    for (const size_t past : {count, count + 1, size_t{0xFFFFFFFE}}) {
      const std::string expected = "index out of bounds: the len is " + std::to_string(count) +
                                   " but the index is " + std::to_string(past);
      try {
        (void)table[ScopeId::from_usize(past)];
        // Records the failure without leaving the function, so the other indexes are still tried.
        ADD_FAILURE() << past;
      } catch (const InternalError& e) {
        EXPECT_EQ(e.message(), expected);
      }
    }
  }
}

// The sizes include odd ones and ones that are not powers of two, since the check scales the index
// by the record size.
TEST(IndexVecTest, LookupsPastTheEndAreRefusedWhateverTheRecordSize) {
  expect_bounds_checked_for_record_size<1>();
  expect_bounds_checked_for_record_size<3>();
  expect_bounds_checked_for_record_size<72>();
  expect_bounds_checked_for_record_size<176>();
}

}  // namespace
}  // namespace nuv
