/*
 * Checks span merging, packing, slicing and printing on small hand-worked ranges.
 */
#include "nuv_span/span/span.h"

#include <gtest/gtest.h>

#include "nuv_allocator/check/internal_error.h"

namespace nuv {
namespace {

TEST(SpanTest, MergeCoversBoth) {
  EXPECT_EQ(Span::merge(Span(5, 9), Span(2, 7)), Span(2, 9));
  EXPECT_EQ(Span(2, 3).merge(Span(10, 12)), Span(2, 12));
  EXPECT_EQ(Span(0, 0).as_u64(), 0u);
  EXPECT_EQ(Span(1, 2).as_u64(), 0x0000000200000001ull);
}

TEST(SpanTest, SourceTextSlicesOnCharacterBoundaries) {
  const std::string_view text = "a\xC3\xA9z";  // a é z
  EXPECT_EQ(Span(0, 1).source_text(text), "a");
  EXPECT_EQ(Span(1, 3).source_text(text), "\xC3\xA9");
  // An empty span at the very end is valid.
  EXPECT_EQ(Span(4, 4).source_text(text), "");
  // The text has 4 bytes, with é at 1 and 2. In turn the spans run past the end, start inside é,
  // end inside é, and have start after end.
  for (Span bad : {Span(0, 5), Span(2, 3), Span(1, 2), Span(3, 1)}) {
    EXPECT_THROW(bad.source_text(text), InternalError) << debug_text(bad);
  }
}

TEST(SpanTest, DebugText) {
  EXPECT_EQ(debug_text(Span(2, 9)), "Span { start: 2, end: 9 }");
  EXPECT_EQ(debug_text(Span(255, 4096), true), "Span { start: ff, end: 1000 }");
}

}  // namespace
}  // namespace nuv
