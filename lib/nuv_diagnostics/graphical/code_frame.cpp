/*
 * Draws excerpts of the source with the labelled spans marked, as text appended to the caller's
 * string. render_code_frames sorts the labels, reads the lines around each and merges neighbouring
 * excerpts into groups; render_context then writes one frame per group, with a location header,
 * the lines and a footer. FrameWriter handles a line at a time: source text first, then
 * underlines, then label rows. Predicates on a line and a highlight decide what is drawn where.
 * When a frame fails midway, the string may already hold part of the output.
 */
#include "nuv_diagnostics/graphical/code_frame.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <vector>

#include "nuv_allocator/text/utf8.h"
#include "nuv_diagnostics/graphical/text_width.h"

namespace nuv {

namespace {

// Underline rows indent by at most this many spaces at once.
constexpr size_t kMaxUnderlineIndent = 65535;

// A label as the frame sees it. Offsets are widened so that the effective
// end of a span at the 32-bit limit does not wrap.
struct Highlight {
  // A view into the text of the LabeledSpan, which must outlive the highlight.
  std::optional<std::string_view> label;
  size_t start = 0;
  // Must not be less than start, or the subtraction in effective_end wraps; render_context ensures
  // this.
  size_t end = 0;

  // An empty span is drawn as if it covered one byte.
  size_t effective_end() const { return start + std::max<size_t>(end - start, 1); }
  // Compares by value, so two labels with equal text and range count as the same one.
  bool same_as(const Highlight& other) const {
    return label == other.label && start == other.start && end == other.end;
  }
};

// An empty span at the end of a last line without a terminator (contents
// end on a terminator or at the end of the source, so this is the end of the
// source) is drawn after the line's text.
bool at_open_end(const SnippetLine& line, const Highlight& h) {
  // For source "ab" and an empty label at offset 2, the half-open test in starts_on fails, since 2
  // is not below the line's end. This case catches it. Equal length and text size mean that the
  // line has no terminator.
  return h.start == h.end && h.start == line.end() && line.length == line.text.size() &&
         !line.text.empty() && line.text.back() != '\r';
}

bool starts_on(const SnippetLine& line, const Highlight& h) {
  return (line.offset <= h.start && h.start < line.end()) || at_open_end(line, h);
}
bool passes(const SnippetLine& line, const Highlight& h) {
  // True for a line strictly inside the span, which neither starts nor ends there.
  return h.start < line.offset && h.effective_end() > line.end();
}
bool ends_on(const SnippetLine& line, const Highlight& h) {
  // A span that stops exactly at the line's end, terminator included, ends on this line and not on
  // the next.
  return (line.offset < h.effective_end() && h.effective_end() <= line.end()) ||
         at_open_end(line, h);
}
bool applies(const SnippetLine& line, const Highlight& h) {
  return starts_on(line, h) || passes(line, h) || ends_on(line, h);
}
bool line_only(const SnippetLine& line, const Highlight& h) {
  // Meaningful only together with applies: an empty span at the end of a terminated line passes
  // this test too, but belongs to the next line.
  return line.offset <= h.start && h.end <= line.end();
}
bool carries_gutter_mark(const SnippetLine& line, const Highlight& h) {
  // Picks the spans that cross lines. One that starts and ends on the same line is underlined
  // instead.
  return applies(line, h) && !(starts_on(line, h) && ends_on(line, h));
}
// The span began on an earlier line and its (real) end is on this one.
bool closes_on(const SnippetLine& line, const Highlight& h) {
  // A span ending exactly where the line begins would pass here as well, but the callers hand in
  // only spans that apply to the line, and such a span does not.
  return h.start < line.offset && line.offset <= h.end && h.end <= line.end();
}

// The results are used as repeat counts, where a wrapped unsigned difference would ask for an
// enormous string.
size_t saturating_sub(size_t a, size_t b) { return a > b ? a - b : 0; }

size_t decimal_digits(size_t n) {
  size_t digits = 1;
  while (n >= 10) {
    n /= 10;
    ++digits;
  }
  return digits;
}

void append_number(std::string& out, size_t n) {
  // Twenty characters hold the largest 64-bit value, and to_chars writes no terminator.
  char buffer[20];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, n);
  out.append(buffer, result.ptr);
}

// A label text cut at every "\n"; an empty last piece counts.
std::vector<std::string_view> label_pieces(std::string_view text) {
  // The result has at least one piece, so callers may read pieces[0]. "a\n" gives "a" and "". The
  // pieces are views into `text`.
  std::vector<std::string_view> pieces;
  size_t start = 0;
  while (true) {
    const size_t newline = text.find('\n', start);
    if (newline == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, newline - start));
    start = newline + 1;
  }
}

// Single is the row of a label with one piece; First and Rest are the rows of a label cut into
// several.
enum class LabelRowKind { Single, First, Rest };

// A drawn underline: `mid` is the zero-based display column from which the label's connector
// hangs.
struct Mark {
  const Highlight* span;
  size_t mid;
};

// Writes the rows below the header. The number column and the gutter must have the same width on
// source rows and on marker rows, or the marks would not stand under their text. The gutter is
// max_gutter_ + 3 characters wide, or absent when no line of the frame has a gutter mark.
class FrameWriter {
 public:
  FrameWriter(const ThemeCharacters& chars, std::string& out, size_t number_width,
              size_t max_gutter)
      : c_(chars), out_(out), number_width_(number_width), max_gutter_(max_gutter) {}

  void write_line(const SnippetLine& line, const std::vector<Highlight>& highlights) {
    absl::InlinedVector<const Highlight*, 2> gutter_spans;
    absl::InlinedVector<const Highlight*, 2> line_only_spans;
    absl::InlinedVector<const Highlight*, 2> multi_line_spans;
    for (const Highlight& h : highlights) {
      if (carries_gutter_mark(line, h)) gutter_spans.push_back(&h);
      if (!applies(line, h)) continue;
      (line_only(line, h) ? line_only_spans : multi_line_spans).push_back(&h);
    }

    write_line_number(line.line_number);
    if (max_gutter_ > 0) write_source_gutter(line, gutter_spans);
    // display_column measures the text with frame_display_width, so the tab expansion here has to
    // match it for the underlines to line up.
    append_tabs_expanded(line.text, out_);
    out_.push_back('\n');

    if (!line_only_spans.empty()) {
      absl::InlinedVector<Mark, 2> marks = write_underline_row(line, gutter_spans, line_only_spans);
      // Goes from the rightmost label to the leftmost. Each row draws bars for the marks to its
      // left, so those connectors run down unbroken until their own row comes.
      for (auto it = line_only_spans.rbegin(); it != line_only_spans.rend(); ++it) {
        const Highlight& h = **it;
        if (!h.label) continue;
        const std::vector<std::string_view> pieces = label_pieces(*h.label);
        for (size_t k = 0; k < pieces.size(); ++k) {
          const LabelRowKind kind = pieces.size() == 1 ? LabelRowKind::Single
                                    : k == 0           ? LabelRowKind::First
                                                       : LabelRowKind::Rest;
          write_label_row(line, gutter_spans, marks, h, kind, pieces[k]);
        }
      }
    }
    write_span_end_rows(line, gutter_spans, multi_line_spans);
  }

 private:
  void write_line_number(size_t number) {
    out_.push_back(' ');
    out_.append(saturating_sub(number_width_, decimal_digits(number)), ' ');
    append_number(out_, number);
    out_.push_back(' ');
    out_.push_back(c_.vertical_bar);
    out_.push_back(' ');
  }

  void write_blank_line_number() {
    // Takes the place of the leading space, the number and the space after it in
    // write_line_number.
    out_.append(number_width_ + 2, ' ');
    out_.push_back(c_.vertical_gap);
    out_.push_back(' ');
  }

  void write_source_gutter(const SnippetLine& line,
                           std::span<const Highlight* const> gutter_spans) {
    size_t marks = 0;
    size_t written = 0;
    bool arrow = false;
    for (const Highlight* h : gutter_spans) {
      // The first span to start or end on this line draws the arrow and ends the loop, since the
      // arrow fills the rest of the gutter.
      if (starts_on(line, *h)) {
        out_.push_back(c_.corner_top);
        write_arrow(marks, written);
        arrow = true;
        break;
      }
      if (line.offset <= h->end && h->end <= line.end()) {
        // A labelled span uses a join because its line goes on down to the label row; an
        // unlabelled one is finished with a corner.
        out_.push_back(h->label ? c_.join_left : c_.corner_bottom);
        write_arrow(marks, written);
        arrow = true;
        break;
      }
      out_.push_back(h->end > line.end() ? c_.vertical_bar : ' ');
      ++marks;
      ++written;
    }
    // Both cases come to max_gutter_ + 3. With a maximum of 2 and one bar, the arrow brings
    // `written` to 4 and one space is added, making 5; without an arrow it is 1 + 3 + 1 = 5.
    out_.append((arrow ? 1 : 3) + saturating_sub(max_gutter_, written), ' ');
  }

  // The run and head of a gutter arrow after its first character.
  void write_arrow(size_t marks, size_t& written) {
    // The run gets shorter by one for each bar on its left, so arrow heads stay in one column:
    // with a maximum of 3, no bars give a run of 3 and one bar a run of 2.
    const size_t run = saturating_sub(max_gutter_, marks);
    out_.append(run, c_.horizontal_bar);
    out_.push_back(c_.arrow_right);
    written += run + 2;
  }

  // Single fills the whole gutter. First and Rest stop one column short, and the caller puts the
  // join or the bar there, so the pieces of a label hang from one vertical line.
  void write_label_gutter(const SnippetLine& line, std::span<const Highlight* const> gutter_spans,
                          LabelRowKind kind) {
    if (max_gutter_ == 0) return;
    size_t marks = 0;
    size_t used = 0;
    for (const Highlight* h : gutter_spans) {
      if (closes_on(line, *h)) {
        const size_t room = saturating_sub(max_gutter_, marks);
        switch (kind) {
          case LabelRowKind::Rest:
            out_.append(room + 2, ' ');
            break;
          case LabelRowKind::Single:
            out_.push_back(c_.corner_bottom);
            out_.append(room + 2, c_.horizontal_bar);
            break;
          case LabelRowKind::First:
            out_.push_back(c_.corner_bottom);
            out_.append(room + 1, c_.horizontal_bar);
            break;
        }
        used = max_gutter_ + 3;
        break;
      }
      out_.push_back(c_.vertical_bar);
      ++marks;
      ++used;
    }
    out_.append(saturating_sub(max_gutter_ + 3, used), ' ');
  }

  absl::InlinedVector<Mark, 2> write_underline_row(const SnippetLine& line,
                                                   std::span<const Highlight* const> gutter_spans,
                                                   std::span<const Highlight* const> spans) {
    absl::InlinedVector<Mark, 2> marks;
    write_blank_line_number();
    write_label_gutter(line, gutter_spans, LabelRowKind::Single);
    size_t highest = 0;
    for (const Highlight* h : spans) {
      // `highest` is the first column not yet drawn on. An overlapping span is pushed right
      // instead of drawn over the one before: columns 2 to 6 and 4 to 8 come out as 2 to 6 and 6
      // to 8. This relies on the spans being sorted by start.
      const size_t start = std::max(highest, display_column(line, h->start, Toward::Start));
      size_t end;
      char mark;
      if (h->end == h->start) {
        end = start + 1;
        mark = c_.empty_span_mark;
      } else {
        // At least one column is drawn, even when the span has no display width of its own.
        end = std::max(start + 1, display_column(line, h->end, Toward::End));
        mark = h->label ? c_.label_mark : c_.underline_fill;
      }
      out_.append(std::min(start - highest, kMaxUnderlineIndent), ' ');
      // Columns 4 to 9 give mid 6: two fill characters, the mark, then two more. An empty span is
      // one column wide, so its mark stands alone.
      const size_t mid = (start + end) / 2;
      out_.append(mid - start, c_.underline_fill);
      out_.push_back(mark);
      out_.append(end - mid - 1, c_.underline_fill);
      marks.push_back({h, mid});
      highest = std::max(highest, end);
    }
    out_.push_back('\n');
    return marks;
  }

  void write_label_row(const SnippetLine& line, std::span<const Highlight* const> gutter_spans,
                       std::span<const Mark> marks, const Highlight& span, LabelRowKind kind,
                       std::string_view piece) {
    write_blank_line_number();
    write_label_gutter(line, gutter_spans, LabelRowKind::Single);
    // Counts columns from 1, hence mid + 1 below. With marks at 2 and 7 and the label on the
    // second, two spaces and a bar move the cursor to 4; then 8 - 4 = 4 spaces put the corner in
    // column 7.
    size_t cursor = 1;
    for (const Mark& m : marks) {
      const size_t spaces = saturating_sub(m.mid + 1, cursor);
      out_.append(spaces, ' ');
      if (m.span->same_as(span)) {
        switch (kind) {
          case LabelRowKind::Single:
            out_.push_back(c_.corner_bottom);
            out_.push_back(c_.horizontal_bar);
            out_.push_back(c_.horizontal_bar);
            break;
          case LabelRowKind::First:
            out_.push_back(c_.corner_bottom);
            out_.push_back(c_.horizontal_bar);
            out_.push_back(c_.join_right);
            break;
          case LabelRowKind::Rest:
            // Two spaces place the bar under the join that the First row drew as its third
            // character.
            out_.append("  ");
            out_.push_back(c_.vertical_bar);
            break;
        }
        out_.push_back(' ');
        out_.append(piece);
        // Marks further right are left out: their label rows have been printed above already.
        break;
      }
      out_.push_back(c_.vertical_bar);
      cursor += spaces + 1;
    }
    out_.push_back('\n');
  }

  void write_span_end_rows(const SnippetLine& line, std::span<const Highlight* const> gutter_spans,
                           std::span<const Highlight* const> multi_line_spans) {
    for (const Highlight* h : multi_line_spans) {
      // The label of a multi-line span is written once, under the line where the span ends.
      if (!h->label || !closes_on(line, *h)) continue;
      write_blank_line_number();
      const std::vector<std::string_view> pieces = label_pieces(*h->label);
      if (pieces.size() == 1) {
        write_label_gutter(line, gutter_spans, LabelRowKind::Single);
        out_.push_back(c_.horizontal_bar);
        out_.push_back(' ');
        out_.append(pieces[0]);
        out_.push_back('\n');
        continue;
      }
      write_label_gutter(line, gutter_spans, LabelRowKind::First);
      out_.push_back(c_.join_right);
      out_.push_back(' ');
      out_.append(pieces[0]);
      out_.push_back('\n');
      for (size_t k = 1; k < pieces.size(); ++k) {
        write_blank_line_number();
        write_label_gutter(line, gutter_spans, LabelRowKind::Rest);
        out_.push_back(c_.vertical_bar);
        out_.push_back(' ');
        out_.append(pieces[k]);
        out_.push_back('\n');
      }
    }
  }

  const ThemeCharacters& c_;
  std::string& out_;
  // Digits of the largest line number in the frame.
  size_t number_width_;
  // The largest number of gutter marks on one line of the frame.
  size_t max_gutter_;
};

struct FrameGroup {
  Span span;
  SpanContents contents;
};

// The end of the text of the last line that has any, when the source ends in
// line terminators; nothing otherwise. An empty label at the very end of such
// a source sits on no line with text, so it is drawn there instead.
std::optional<size_t> end_of_last_text(std::string_view source) {
  size_t end = source.size();
  while (end > 0 && (source[end - 1] == '\n' || source[end - 1] == '\r')) --end;
  // "ab\n\n" gives 2. A source without a trailing terminator and one made up of terminators alone
  // give nothing.
  if (end == 0 || end == source.size()) return std::nullopt;
  return end;
}

}  // namespace

SnippetLines split_snippet_lines(const SpanContents& contents) {
  SnippetLines lines;
  const std::string_view data = contents.data;
  const size_t base = contents.span.start;
  // The line in `contents` counts from 0, the printed numbers from 1.
  size_t number = contents.line + 1;
  size_t pos = 0;
  while (pos < data.size()) {
    const size_t newline = data.find('\n', pos);
    if (newline == std::string_view::npos) {
      // A last line without "\n"; after a trailing lone "\r" it keeps the
      // number of the line before it.
      const std::string_view piece = data.substr(pos);
      const size_t line_number = data.back() == '\r' ? number - 1 : number;
      lines.push_back({piece, line_number, base + pos, piece.size()});
      break;
    }
    std::string_view text = data.substr(pos, newline - pos);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    // The text loses its terminator but the length keeps it: "ab\r\n" has text "ab" and length 4.
    // Offset plus length is therefore the offset of the next line.
    lines.push_back({text, number, base + pos, newline + 1 - pos});
    ++number;
    pos = newline + 1;
  }
  return lines;
}

size_t display_column(const SnippetLine& line, size_t offset, Toward direction) {
  const std::string_view text = line.text;
  size_t k = offset > line.offset ? offset - line.offset : 0;
  // An offset inside a multi-byte character moves to its edge, back for a start and forward for an
  // end, so the whole character is underlined. Offset 1 in a two-byte character becomes 0 or 2.
  while (k <= text.size() && !utf8::is_char_boundary(text, k)) {
    if (direction == Toward::Start) {
      --k;
    } else {
      ++k;
    }
  }
  const size_t width = frame_display_width(text.substr(0, std::min(k, text.size())));
  // An offset past the visible text lies in or after the terminator and counts as one extra
  // column. A span over the "\n" of "ab\n" thus runs from column 2 to 3 and stays visible.
  return k > text.size() ? width + 1 : width;
}

bool render_context(const GraphicalReportHandler& handler, std::string& out, Span group_span,
                    const SpanContents& contents, std::span<const LabeledSpan* const> sorted_labels,
                    std::string_view file_name) {
  const ThemeCharacters& c = handler.characters;
  const SnippetLines lines = split_snippet_lines(contents);

  const LabeledSpan* primary = nullptr;
  const LabeledSpan* first_inside = nullptr;
  for (const LabeledSpan* label : sorted_labels) {
    // Labels outside this group must not set the location in its header. The first primary label
    // inside wins, otherwise the first label inside.
    if (group_span.start > label->span.start || label->span.end > group_span.end) continue;
    if (first_inside == nullptr) first_inside = label;
    if (label->primary) {
      primary = label;
      break;
    }
  }
  if (primary == nullptr) primary = first_inside;

  std::vector<Highlight> highlights;
  highlights.reserve(sorted_labels.size());
  // Takes in the labels of other groups too, since one may reach into the lines shown here; the
  // writer filters them line by line.
  for (const LabeledSpan* label : sorted_labels) {
    Highlight h;
    if (label->label) h.label = label->label->as_str();
    h.start = label->span.start;
    h.end = std::max(label->span.start, label->span.end);
    highlights.push_back(h);
  }

  // Needed before the first row is written, because all rows share one gutter width.
  size_t max_gutter = 0;
  for (const SnippetLine& line : lines) {
    size_t count = 0;
    for (const Highlight& h : highlights) count += carries_gutter_mark(line, h) ? 1 : 0;
    max_gutter = std::max(max_gutter, count);
  }

  // Line numbers increase, so the last line has the widest one.
  const size_t number_width = lines.empty() ? 1 : decimal_digits(lines.back().line_number);

  out.append(number_width + 2, ' ');
  out.push_back(c.corner_top);
  out.push_back(c.horizontal_bar);
  size_t line = contents.line;
  size_t column = contents.column;
  if (primary != nullptr) {
    const auto position = line_column_of_offset(contents, primary->span.start);
    if (!position) return false;
    line = position->first;
    column = position->second;
  }
  out.push_back('[');
  out.append(file_name);
  out.push_back(':');
  append_number(out, line + 1);
  out.push_back(':');
  append_number(out, column + 1);
  out.append("]\n");

  FrameWriter writer(c, out, number_width, max_gutter);
  for (const SnippetLine& snippet_line : lines) writer.write_line(snippet_line, highlights);

  out.append(number_width + 2, ' ');
  out.push_back(c.corner_bottom);
  out.append(4, c.horizontal_bar);
  out.push_back('\n');
  return true;
}

bool render_code_frames(const GraphicalReportHandler& handler, std::string& out,
                        std::span<const LabeledSpan> labels, std::string_view source,
                        std::string_view file_name, const LineIndex* all_lines) {
  // Set only when the source ends in terminators after some text; an empty label at the very end
  // then moves back to that text.
  const std::optional<size_t> last_text_end = end_of_last_text(source);
  std::vector<LabeledSpan> moved;
  std::vector<const LabeledSpan*> sorted;
  sorted.reserve(labels.size());
  for (const LabeledSpan& label : labels) {
    if (last_text_end && label.span.start == source.size() && label.span.end == source.size()) {
      // Reserving for all labels up front keeps the pointers into `moved` valid, as no later
      // push_back can reallocate it.
      if (moved.empty()) moved.reserve(labels.size());
      const uint32_t at = uint32_t(*last_text_end);
      moved.push_back({label.label, Span(at, at), label.primary});
      sorted.push_back(&moved.back());
      continue;
    }
    sorted.push_back(&label);
  }
  // Stable, so labels with the same start keep their given order. Grouping and underlining both
  // depend on ascending starts.
  std::stable_sort(sorted.begin(), sorted.end(), [](const LabeledSpan* a, const LabeledSpan* b) {
    return a->span.start < b->span.start;
  });

  SourceRecord record(source, 1, 1, all_lines);
  absl::InlinedVector<FrameGroup, 1> groups;
  for (const LabeledSpan* label : sorted) {
    std::optional<SpanContents> contents = read_span(record, label->span);
    // Nothing has been written yet at this point. Without labels no group is formed, and the
    // function returns true with the output unchanged.
    if (!contents) return false;
    if (!groups.empty()) {
      FrameGroup& last = groups.back();
      // `line_count` counts from the start of the source, so this holds for
      // nearly every later label: frames merge unless the re-read fails.
      if (last.contents.line + last.contents.line_count >= contents->line) {
        // The sort makes the group's own start the smallest, so only the end may need to grow.
        const Span merged(last.span.start, std::max(last.span.end, label->span.end));
        if (std::optional<SpanContents> merged_contents = read_span(record, merged)) {
          last.span = merged;
          last.contents = *merged_contents;
          continue;
        }
      }
    }
    groups.push_back({label->span, *contents});
  }

  for (const FrameGroup& group : groups) {
    if (!render_context(handler, out, group.span, group.contents, sorted, file_name)) {
      return false;
    }
  }
  return true;
}

}  // namespace nuv
