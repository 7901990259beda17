#include "nuv_diagnostics/source_span/source_span.h"

#include <algorithm>
#include <cstdint>
#include <deque>

#include "nuv_allocator/text/byte_scan.h"

namespace nuv {

size_t find_line_terminator(std::string_view text, size_t from, size_t limit) {
  limit = std::min(limit, text.size());
  if (from >= limit) return limit;
  const auto* data = reinterpret_cast<const uint8_t*>(text.data());
  return size_t(scan::find<scan::LineFeedOrReturn>(data + from, data + limit) - data);
}

std::optional<std::pair<size_t, size_t>> LineTerminatorIter::next() {
  while (pos_ < limit_) {
    const size_t at = find_line_terminator(text_, pos_, limit_);
    if (at >= limit_) {
      pos_ = limit_;
      return std::nullopt;
    }
    if (text_[at] == '\n') {
      pos_ = at + 1;
      // The second half of a pair whose "\r" was already reported.
      if (at > 0 && text_[at - 1] == '\r') continue;
      return std::pair{at, at};
    }
    if (at + 1 < limit_ && text_[at + 1] == '\n') {
      pos_ = at + 2;
      return std::pair{at, at + 1};
    }
    pos_ = at + 1;
    return std::pair{at, at};
  }
  return std::nullopt;
}

namespace {

// Where a scan begins: a line start and that line's number. The scan from
// there gives the same result as one from the start of the text as long as
// at most `context_before` lines lie between it and the span's line.
struct ScanStart {
  size_t pos = 0;
  size_t line = 0;
};

std::optional<SpanContents> scan_from(std::string_view text, uint64_t a, uint64_t b,
                                      size_t context_before, size_t context_after, ScanStart from) {
  const uint64_t d = text.size();
  const uint64_t g = a + b == 0 ? 0 : a + b - 1;
  const uint64_t o = b > 0 ? a + b - 1 : a;
  size_t line_count = from.line;
  size_t first_line = from.line;
  std::deque<size_t> before_starts;
  size_t line_start = from.pos;
  size_t column = 0;
  size_t end_lines = 0;
  bool after_span = false;
  bool seen_end_of_span_line = false;
  uint64_t p = from.pos;
  while (p < d) {
    const char c = text[p];
    bool terminator = false;
    if (c == '\r') {
      terminator = true;
      if (p + 1 < d && text[p + 1] == '\n') ++p;
    } else if (c == '\n') {
      terminator = true;
    }
    if (terminator) {
      ++line_count;
      if (p < a) {
        before_starts.push_back(line_start);
        if (before_starts.size() > context_before) {
          before_starts.pop_front();
          ++first_line;
        }
        column = 0;
      } else if (p >= o && after_span) {
        if (seen_end_of_span_line) {
          ++end_lines;
          if (end_lines >= context_after) {
            ++p;
            break;
          }
        } else {
          if (end_lines >= context_after) {
            ++p;
            break;
          }
          seen_end_of_span_line = true;
        }
        column = 0;
      }
      line_start = p + 1;
    } else if (p < a) {
      ++column;
    }
    if (p >= g) {
      if (end_lines >= context_after) {
        ++p;
        break;
      }
      after_span = true;
    }
    // Inside the span nothing is decided: jump to the next terminator (or
    // to the span's last byte, whichever comes first).
    if (p >= a && p + 1 < g) {
      const size_t next = find_line_terminator(text, p + 1, g);
      p = next;
      continue;
    }
    ++p;
  }
  if (p < g) return std::nullopt;
  uint64_t start;
  if (!before_starts.empty()) {
    start = before_starts.front();
  } else {
    // No line ended before the span: it is on the first line.
    start = context_before > 0 ? 0 : a;
  }
  if (start > p || p > d || start > UINT32_MAX || p > UINT32_MAX) return std::nullopt;
  SpanContents contents;
  contents.data = text.substr(start, p - start);
  contents.span = Span(uint32_t(start), uint32_t(p));
  contents.line = first_line;
  contents.column = context_before == 0 ? column : 0;
  contents.line_count = line_count;
  return contents;
}

}  // namespace

std::optional<SpanContents> read_span_by_scan(std::string_view text, Span span,
                                              size_t context_before, size_t context_after) {
  if (span.end < span.start) return std::nullopt;
  return scan_from(text, span.start, span.end - span.start, context_before, context_after, {});
}

namespace {

// The span's contents, given the span's `line` and the starts of the lines
// from `first` on (`start_of(n)` for line n).
template <typename StartOf>
std::optional<SpanContents> read_from_line(std::string_view text, size_t a, size_t b, size_t before,
                                           size_t after, size_t line, size_t first,
                                           StartOf start_of) {
  // Resume far enough back that the span's last byte (for an empty span,
  // the byte before it) lies after the resume point.
  size_t back = std::min(before, line);
  if (back == 0 && b == 0 && line > 0) back = 1;
  if (line - first < back) return scan_from(text, a, b, before, after, {});
  return scan_from(text, a, b, before, after, {start_of(line - back), line - back});
}

// The span's contents, given line starts that reach the span's start.
std::optional<SpanContents> read_with_line_starts(std::string_view text, size_t a, size_t b,
                                                  size_t before, size_t after,
                                                  const LineStartCache& cache) {
  // The span's line: the last cached start at or before `a`.
  const auto upper = std::upper_bound(cache.starts.begin(), cache.starts.end(), a);
  const size_t line = cache.first_line + size_t(upper - cache.starts.begin()) - 1;
  return read_from_line(text, a, b, before, after, line, cache.first_line,
                        [&](size_t n) { return cache.starts[n - cache.first_line]; });
}

// The same from every line start of the text; `a` lies within it.
std::optional<SpanContents> read_with_line_starts(std::string_view text, size_t a, size_t b,
                                                  size_t before, size_t after,
                                                  const LineIndex& lines) {
  return read_from_line(text, a, b, before, after, lines.line_of(uint32_t(a)), 0,
                        [&](size_t n) { return size_t(lines.line_start(uint32_t(n))); });
}

}  // namespace

std::optional<SpanContents> read_span(SourceRecord& record, Span span) {
  if (span.end < span.start) return std::nullopt;
  const std::string_view text = record.text;
  const size_t a = span.start;
  const size_t b = span.end - span.start;
  const size_t before = record.context_before;
  if (record.all_lines != nullptr && a <= text.size()) {
    return read_with_line_starts(text, a, b, before, record.context_after, *record.all_lines);
  }
  LineStartCache& cache = record.cache;
  // Terminators whose last byte lies before `a` end the lines before the
  // span's line; one that straddles `a` does not. The walk looks one byte
  // past `a` so that a pair is never cut in two.
  const size_t limit = std::min(text.size(), a + 1);

  if (cache.starts.empty()) {
    // Only the last `before` lines before the span's line and that line are
    // kept; the lines before them are only counted.
    std::deque<size_t> recent{0};
    size_t line = 0;
    size_t scanned_to = limit;
    LineTerminatorIter it(text, limit);
    while (auto term = it.next()) {
      if (term->second >= a) {
        scanned_to = term->first;
        break;
      }
      recent.push_back(term->second + 1);
      ++line;
      if (recent.size() > before + 1) recent.pop_front();
    }
    cache.starts.assign(recent.begin(), recent.end());
    cache.first_line = line + 1 - recent.size();
    cache.scanned_to = scanned_to;
  } else {
    if (a < cache.starts.front()) {
      return scan_from(text, a, b, before, record.context_after, {});
    }
    // Extend forward to the span's start. `scanned_to` is never inside a
    // "\r\n" pair, so the walk can restart there.
    if (cache.scanned_to < limit) {
      const size_t from = cache.scanned_to;
      LineTerminatorIter it(text.substr(from), limit - from);
      size_t scanned_to = limit;
      while (auto term = it.next()) {
        if (from + term->second >= a) {
          scanned_to = from + term->first;
          break;
        }
        cache.starts.push_back(from + term->second + 1);
      }
      cache.scanned_to = scanned_to;
    }
  }

  return read_with_line_starts(text, a, b, before, record.context_after, cache);
}

std::optional<std::pair<size_t, size_t>> line_column_of_offset(const SpanContents& contents,
                                                               size_t offset) {
  const std::string_view data = contents.data;
  const size_t start = contents.span.start;
  size_t pos = offset > start ? offset - start : 0;
  if (pos > data.size()) return std::nullopt;
  if (offset > start && pos < data.size() && data[pos - 1] == '\r' && data[pos] == '\n') --pos;
  size_t line = contents.line;
  size_t line_begin = 0;
  bool any = false;
  LineTerminatorIter it(data, pos);
  while (auto term = it.next()) {
    ++line;
    line_begin = term->second + 1;
    any = true;
  }
  const size_t column = any ? pos - line_begin : contents.column + pos;
  return std::pair{line, column};
}

}  // namespace nuv
