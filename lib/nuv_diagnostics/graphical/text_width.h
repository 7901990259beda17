// Display widths of text in terminal columns, for code frames and wrapping.
//
// Two measures are in use. Code frames measure source lines by grapheme
// cluster, with tabs to the next multiple of 4 and "ESC ... m" sequences
// zero wide. Wrapping of messages measures character by character and skips
// ANSI escape sequences. Both rest on one wcwidth-like width per character
// taken from ICU's East Asian Width and general-category data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nuv {

// Columns of one character: 0 for controls, combining and enclosing marks,
// format and default-ignorable characters and Hangul medial/final jamo; 2 for
// East Asian Wide and Fullwidth; 1 otherwise.
size_t char_display_width(char32_t c);

// Columns of a grapheme cluster shown as one unit: its characters' widths,
// with an emoji presentation selector widening a narrow emoji and pictographs
// joined by U+200D adding nothing.
size_t cluster_display_width(std::string_view cluster);

// The code-frame measure of `text`, starting at column 0.
size_t frame_display_width(std::string_view text);

// Appends `line` with every tab replaced by the spaces it is wide under the
// code-frame measure; everything else is copied unchanged.
void append_tabs_expanded(std::string_view line, std::string& out);

// The wrapping measure: the sum of character widths, ANSI escape sequences
// (CSI and OSC) skipped.
size_t wrap_display_width(std::string_view text);

// Byte offsets of the grapheme-cluster boundaries of `text`, 0 and
// text.size() included.
std::vector<size_t> grapheme_boundaries(std::string_view text);

// Byte offsets of the line-break opportunities of `text` under the Unicode
// line-breaking rules, text.size() included and 0 excluded.
std::vector<size_t> line_break_opportunities(std::string_view text);

namespace text_detail {
// Steps over an ANSI escape sequence whose ESC is at text[*pos - 1]
// (`*pos` is just past it): CSI up to its final byte, OSC up to BEL or
// "ESC \". Characters of the sequence are not counted by the wrapping
// measure.
void skip_ansi_escape(std::string_view text, size_t* pos);
}  // namespace text_detail

}  // namespace nuv
