// Reading the source text around a span for code frames.
//
// The frame writer never walks the source itself: it asks for the lines
// around a span (with whole context lines before and after) and for the
// line and column of an offset inside what it got. A rendering reads its
// labels in ascending order of their starts, so a `SourceRecord` keeps the
// line starts it has found and later reads only scan forward from them.
// Offsets are byte offsets into the UTF-8 source; a lone "\r", a lone "\n"
// and "\r\n" each end a line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "nuv_data_structures/line_index/line_index.h"
#include "nuv_span/span/span.h"

namespace nuv {

// The result of a read.
struct SpanContents {
  // The covered text, a slice of the source.
  std::string_view data;
  // Where `data` lies in the source.
  Span span;
  // Line (from 0) that `data` starts on.
  size_t line = 0;
  // Bytes from the start of that line to the span's start when no context
  // lines before were asked for; 0 otherwise.
  size_t column = 0;
  // Line terminators from the start of the source to the end of `data`.
  size_t line_count = 0;
};

// Line starts found so far: `starts[i]` is the start of line `first_line + i`;
// there is no terminator beginning in [starts.back(), scanned_to).
struct LineStartCache {
  std::vector<size_t> starts;
  size_t first_line = 0;
  size_t scanned_to = 0;
};

// One per rendering of a diagnostic.
struct SourceRecord {
  explicit SourceRecord(std::string_view text_, size_t context_before_ = 1,
                        size_t context_after_ = 1, const LineIndex* all_lines_ = nullptr)
      : text(text_),
        context_before(context_before_),
        context_after(context_after_),
        all_lines(all_lines_) {}

  std::string_view text;
  LineStartCache cache;
  size_t context_before;
  size_t context_after;
  // Every line start of `text` (`LineEnds::LineFeedOrReturn`), when the caller
  // has them: a source with many diagnostics builds them once, so that
  // rendering each one does not scan the text from its start again. The cache
  // is then unused.
  const LineIndex* all_lines;
};

// The span's lines with the record's context lines, or nothing when the span
// ends more than one byte past the text, is inverted, or does not fit 32-bit
// offsets. Depends only on the text, the span and the context counts; the
// cache changes speed, never results.
std::optional<SpanContents> read_span(SourceRecord& record, Span span);

// The same result by one scan from the start of the text (the definition).
std::optional<SpanContents> read_span_by_scan(std::string_view text, Span span,
                                              size_t context_before, size_t context_after);

// (line, column) of `offset` in `contents`, columns in bytes; nothing when the
// offset lies past the end of the contents. An offset between the "\r" and
// the "\n" of a pair is the position of the "\r".
std::optional<std::pair<size_t, size_t>> line_column_of_offset(const SpanContents& contents,
                                                               size_t offset);

// Yields every line terminator that begins before `limit` as (index of its
// first byte, index of its last byte). A "\r" directly followed by "\n"
// before the limit is one terminator.
class LineTerminatorIter {
 public:
  LineTerminatorIter(std::string_view text, size_t limit)
      : text_(text), limit_(limit < text.size() ? limit : text.size()) {}

  std::optional<std::pair<size_t, size_t>> next();

 private:
  std::string_view text_;
  size_t limit_;
  size_t pos_ = 0;
};

// Index of the first "\r" or "\n" in text[from, limit), or `limit`.
size_t find_line_terminator(std::string_view text, size_t from, size_t limit);

}  // namespace nuv
