#include "nuv_diagnostics/graphical/text_wrap.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "nuv_allocator/text/utf8.h"
#include "nuv_diagnostics/graphical/text_width.h"

namespace nuv {

namespace {

// A unit of wrapping: text[begin, word_end) is the word, text[word_end, end)
// the spaces after it. Lines break only between fragments.
struct Fragment {
  size_t begin = 0;
  size_t word_end = 0;
  size_t end = 0;
  size_t width = 0;
  // The word was split after a hyphen here, inside a longer word.
  bool hyphen_break = false;

  size_t whitespace_width() const { return end - word_end; }
};

std::string_view trim_trailing_spaces(std::string_view text) {
  size_t n = text.size();
  while (n > 0 && text[n - 1] == ' ') --n;
  return text.substr(0, n);
}

size_t saturating_sub(size_t a, size_t b) { return a > b ? a - b : 0; }

bool is_alphanumeric(char32_t c) {
  const UChar32 u = UChar32(c);
  if (u_hasBinaryProperty(u, UCHAR_ALPHABETIC)) return true;
  switch (u_charType(u)) {
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
      return true;
    default:
      return false;
  }
}

// The character that ends at text[end - 1].
char32_t char_before(std::string_view text, size_t end) {
  size_t begin = end - 1;
  while (begin > 0 && end - begin < 4 && (uint8_t(text[begin]) & 0xC0) == 0x80) --begin;
  size_t pos = begin;
  const char32_t c = utf8::decode(text.substr(0, end), &pos);
  return pos == end ? c : 0xFFFD;
}

char32_t char_at(std::string_view text, size_t pos) { return utf8::decode(text, &pos); }

// Break positions of `piece` that end words: the line-breaking rules' own,
// except after "-" and U+00AD (hyphens are split separately) and at the end.
// Escape sequences are left out of the rules' input and then belong to the
// word that follows them.
std::vector<size_t> word_breaks(std::string_view piece) {
  std::vector<size_t> breaks;
  const bool has_escape = piece.find('\x1b') != std::string_view::npos;
  std::string stripped_storage;
  // For each character outside escape sequences (and each ESC): its offset
  // in `piece` and in the stripped text.
  std::vector<std::pair<size_t, size_t>> positions;
  std::string_view stripped = piece;
  if (has_escape) {
    size_t pos = 0;
    while (pos < piece.size()) {
      const size_t at = pos;
      const char32_t c = utf8::decode(piece, &pos);
      positions.emplace_back(at, stripped_storage.size());
      if (c == 0x1B) {
        text_detail::skip_ansi_escape(piece, &pos);
      } else {
        stripped_storage.append(piece.substr(at, pos - at));
      }
    }
    stripped = stripped_storage;
  }
  size_t next_position = 0;
  for (const size_t at : line_break_opportunities(stripped)) {
    if (at == 0 || at >= stripped.size()) continue;
    if (stripped[at - 1] == '-') continue;
    if (at >= 2 && uint8_t(stripped[at - 2]) == 0xC2 && uint8_t(stripped[at - 1]) == 0xAD) {
      continue;
    }
    if (!has_escape) {
      breaks.push_back(at);
      continue;
    }
    while (next_position < positions.size() && positions[next_position].second != at) {
      ++next_position;
    }
    if (next_position == positions.size()) break;
    breaks.push_back(positions[next_position].first);
    ++next_position;
  }
  return breaks;
}

Fragment make_fragment(std::string_view piece, size_t begin, size_t end) {
  Fragment f;
  f.begin = begin;
  f.end = end;
  f.word_end = begin + trim_trailing_spaces(piece.substr(begin, end - begin)).size();
  f.width = wrap_display_width(piece.substr(begin, f.word_end - begin));
  return f;
}

// Splits a word after each hyphen that has an alphanumeric character on
// both sides ("type-only", not "--flag").
void split_at_hyphens(std::string_view piece, const Fragment& word, std::vector<Fragment>& out) {
  size_t prev = word.begin;
  for (size_t i = word.begin; i < word.word_end; ++i) {
    if (piece[i] != '-' || i == word.begin || i + 1 >= word.word_end) continue;
    const std::string_view word_text = piece.substr(0, word.word_end);
    if (!is_alphanumeric(char_before(word_text, i)) ||
        !is_alphanumeric(char_at(word_text, i + 1))) {
      continue;
    }
    Fragment part;
    part.begin = prev;
    part.word_end = part.end = i + 1;
    part.width = wrap_display_width(piece.substr(prev, i + 1 - prev));
    part.hyphen_break = true;
    out.push_back(part);
    prev = i + 1;
  }
  if (prev == word.begin) {
    out.push_back(word);
    return;
  }
  Fragment last = word;
  last.begin = prev;
  last.width = wrap_display_width(piece.substr(prev, word.word_end - prev));
  out.push_back(last);
}

// Cuts a fragment wider than `line_width` between characters into pieces
// that each fit (a piece holds at least one character).
void break_apart(std::string_view piece, const Fragment& word, size_t line_width,
                 std::vector<Fragment>& out) {
  size_t offset = word.begin;
  size_t width = 0;
  size_t pos = word.begin;
  const std::string_view word_text = piece.substr(0, word.word_end);
  while (pos < word.word_end) {
    const size_t at = pos;
    const char32_t c = utf8::decode(word_text, &pos);
    if (c == 0x1B) {
      text_detail::skip_ansi_escape(word_text, &pos);
      continue;
    }
    const size_t w = char_display_width(c);
    if (width > 0 && width + w > line_width) {
      Fragment part;
      part.begin = offset;
      part.word_end = part.end = at;
      part.width = width;
      out.push_back(part);
      offset = at;
      width = w;
      continue;
    }
    width += w;
  }
  Fragment last = word;
  last.begin = offset;
  last.width = width;
  out.push_back(last);
}

std::vector<Fragment> fragments_of(std::string_view piece, size_t rest_width) {
  std::vector<Fragment> words;
  size_t start = 0;
  for (const size_t at : word_breaks(piece)) {
    if (at <= start) continue;
    words.push_back(make_fragment(piece, start, at));
    start = at;
  }
  if (start < piece.size()) words.push_back(make_fragment(piece, start, piece.size()));

  std::vector<Fragment> split;
  for (const Fragment& word : words) split_at_hyphens(piece, word, split);

  std::vector<Fragment> fragments;
  for (const Fragment& f : split) {
    if (f.width > rest_width) {
      break_apart(piece, f, rest_width, fragments);
    } else {
      fragments.push_back(f);
    }
  }
  return fragments;
}

// The least-cost breaks: result[k] is the index of the first fragment of
// line k.
std::vector<size_t> optimal_breaks(const std::vector<Fragment>& fragments, size_t first_line_width,
                                   size_t rest_width) {
  const size_t n = fragments.size();
  std::vector<long long> offsets(n + 1, 0);
  for (size_t k = 0; k < n; ++k) {
    offsets[k + 1] = offsets[k] + (long long)(fragments[k].width + fragments[k].whitespace_width());
  }
  constexpr long long kInfinity = std::numeric_limits<long long>::max();
  std::vector<long long> best(n + 1, kInfinity);
  std::vector<size_t> from(n + 1, 0);
  std::vector<size_t> lines(n + 1, 0);
  best[0] = 0;
  // A line far wider than any line can hold is never part of the optimum:
  // cutting it into lines that fit costs less than its overflow. This bound
  // keeps the search linear in the number of fragments.
  const long long widest = (long long)std::max<size_t>({first_line_width, rest_width, size_t(1)});
  const long long search_limit = 3 * widest + 3;
  for (size_t j = 1; j <= n; ++j) {
    const Fragment& last = fragments[j - 1];
    for (size_t i = j; i-- > 0;) {
      const long long width = offsets[j] - offsets[i] - (long long)last.whitespace_width();
      if (i + 1 < j && width > search_limit) break;
      if (best[i] == kInfinity) continue;
      const long long target =
          std::max<long long>(1, (long long)(lines[i] == 0 ? first_line_width : rest_width));
      long long cost = best[i] + WrapPenalties::kPerLine;
      if (width > target) {
        cost += (width - target) * WrapPenalties::kPerOverflowColumn;
      } else if (j < n) {
        const long long gap = target - width;
        cost += gap * gap;
      } else if (i + 1 == j && (long long)WrapPenalties::kShortLastLineFraction * width < target) {
        cost += WrapPenalties::kShortLastLine;
      }
      if (last.hyphen_break) cost += WrapPenalties::kHyphenBreak;
      // Walking i downward, `<=` keeps the earliest line start on ties.
      if (cost <= best[j]) {
        best[j] = cost;
        from[j] = i;
        lines[j] = lines[i] + 1;
      }
    }
  }
  std::vector<size_t> starts;
  for (size_t pos = n; pos > 0; pos = from[pos]) starts.push_back(from[pos]);
  std::reverse(starts.begin(), starts.end());
  return starts;
}

}  // namespace

std::string wrap_text(std::string_view text, size_t width, std::string_view first_prefix,
                      std::string_view rest_prefix) {
  std::string out;
  const size_t first_width = saturating_sub(width, wrap_display_width(first_prefix));
  const size_t rest_width = saturating_sub(width, wrap_display_width(rest_prefix));
  if (text.find('\n') == std::string_view::npos &&
      (first_prefix.size() + text.size() <= width || wrap_display_width(text) <= first_width)) {
    out.append(first_prefix);
    out.append(trim_trailing_spaces(text));
    return out;
  }

  bool first_line = true;
  auto start_line = [&] {
    if (!first_line) out.push_back('\n');
    out.append(first_line ? first_prefix : rest_prefix);
    first_line = false;
  };
  size_t piece_start = 0;
  while (true) {
    const size_t newline = text.find('\n', piece_start);
    const std::string_view piece =
        text.substr(piece_start, newline == std::string_view::npos ? std::string_view::npos
                                                                   : newline - piece_start);
    const size_t piece_first_width = first_line ? first_width : rest_width;
    const std::vector<Fragment> fragments = fragments_of(piece, rest_width);
    if (fragments.empty()) {
      start_line();
    } else {
      const std::vector<size_t> starts = optimal_breaks(fragments, piece_first_width, rest_width);
      for (size_t k = 0; k < starts.size(); ++k) {
        const size_t end_fragment = k + 1 < starts.size() ? starts[k + 1] : fragments.size();
        const size_t begin = fragments[starts[k]].begin;
        const size_t end = fragments[end_fragment - 1].word_end;
        start_line();
        out.append(trim_trailing_spaces(piece.substr(begin, end - begin)));
      }
    }
    if (newline == std::string_view::npos) break;
    piece_start = newline + 1;
  }
  return out;
}

}  // namespace nuv
