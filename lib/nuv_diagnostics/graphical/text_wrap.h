// Wrapping of header, help and note texts to a column budget.
//
// Break opportunities are those of the Unicode line-breaking rules, plus a
// split after a hyphen between two alphanumeric characters; a word wider
// than a whole line is cut between characters. Among all sets of breaks the
// one of least cost is taken (minimum raggedness): each line but the last
// costs the square of the columns it leaves empty, plus 1,000 per line,
// 2,500 per column of overflow, 25 per break after a hyphen, and 25 when the
// last line holds one word narrower than a quarter of the line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace nuv {

struct WrapPenalties {
  static constexpr long long kPerLine = 1000;
  static constexpr long long kPerOverflowColumn = 2500;
  static constexpr long long kHyphenBreak = 25;
  static constexpr long long kShortLastLine = 25;
  static constexpr size_t kShortLastLineFraction = 4;
};

// `text` wrapped to `width` columns, prefixes included: the first output line
// starts with `first_prefix`, every other one with `rest_prefix`. The text is
// cut at each "\n" first and every piece is wrapped on its own. Trailing
// spaces of the text on each line are dropped; lines are joined with "\n",
// with no line break at the end.
std::string wrap_text(std::string_view text, size_t width, std::string_view first_prefix,
                      std::string_view rest_prefix);

}  // namespace nuv
