// Code frames: the source lines around a diagnostic's labels, numbered, with
// underlines under labelled ranges, label texts hanging below them, gutter
// marks for ranges that cross lines, and a header and footer row.
//
//     ,-[test.js:1:9]
//   1 | let a = b + c;
//     :         |   |
//     :         |   `-- second
//     :         `-- first
//     `----
//
// Labels are grouped into frames by the lines they need; each frame's text is
// read with one line of context before and after.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "absl/container/inlined_vector.h"
#include "nuv_diagnostics/diagnostic/diagnostic.h"
#include "nuv_diagnostics/graphical/graphical.h"
#include "nuv_diagnostics/source_span/source_span.h"

namespace nuv {

// One line of a frame.
struct SnippetLine {
  // Without the line terminator.
  std::string_view text;
  // From 1.
  size_t line_number = 0;
  // Source offset of the first byte.
  size_t offset = 0;
  // Bytes including the terminator ("\n" or "\r\n"; none on a last line
  // without one).
  size_t length = 0;

  size_t end() const { return offset + length; }
};

using SnippetLines = absl::InlinedVector<SnippetLine, 3>;

// Cuts contents after every "\n" (a lone "\r" does not end a line here).
SnippetLines split_snippet_lines(const SpanContents& contents);

enum class Toward { Start, End };

// The display column of `offset` (within the line, at most its end) in
// `line`: an offset inside a character moves to that character's start or
// end; one on the terminator or past the text is one column past the text.
size_t display_column(const SnippetLine& line, size_t offset, Toward direction);

// Sorts the labels by start, groups them into frames and writes each frame.
// False when a label cannot be read (then nothing is written) or a frame
// fails while being written. `all_lines`, when given, holds every line start
// of `source` (`LineEnds::LineFeedOrReturn`): it spares the scan from the
// start of the text.
bool render_code_frames(const GraphicalReportHandler& handler, std::string& out,
                        std::span<const LabeledSpan> labels, std::string_view source,
                        std::string_view file_name, const LineIndex* all_lines = nullptr);

// One frame of `group_span` over `contents`; `sorted_labels` are all labels
// of the diagnostic in ascending order of start. False when the primary
// label's position cannot be found in the contents (after the header row's
// opening has been written).
bool render_context(const GraphicalReportHandler& handler, std::string& out, Span group_span,
                    const SpanContents& contents, std::span<const LabeledSpan* const> sorted_labels,
                    std::string_view file_name);

}  // namespace nuv
