#include "nuv_diagnostics/graphical/text_width.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include <climits>
#include <memory>

#include "nuv_allocator/text/utf8.h"

namespace nuv {

namespace {

constexpr char32_t kEsc = 0x1B;
constexpr char32_t kZwj = 0x200D;
constexpr char32_t kEmojiPresentation = 0xFE0F;

// Decodes one character at text[*pos] (pos < end), never reading at or past
// `end`. A malformed sequence gives U+FFFD for its lead byte alone, so that
// any byte string walks in bounded steps.
char32_t decode_at(std::string_view text, size_t* pos, size_t end) {
  const size_t i = *pos;
  const uint8_t b0 = uint8_t(text[i]);
  if (b0 < 0x80) {
    *pos = i + 1;
    return b0;
  }
  size_t n;
  char32_t c;
  if (b0 >= 0xC2 && b0 < 0xE0) {
    n = 2;
    c = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 < 0xF0) {
    n = 3;
    c = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 < 0xF5) {
    n = 4;
    c = b0 & 0x07;
  } else {
    *pos = i + 1;
    return 0xFFFD;
  }
  if (i + n > end) {
    *pos = i + 1;
    return 0xFFFD;
  }
  for (size_t k = 1; k < n; ++k) {
    const uint8_t bk = uint8_t(text[i + k]);
    if ((bk & 0xC0) != 0x80) {
      *pos = i + 1;
      return 0xFFFD;
    }
    c = c << 6 | (bk & 0x3F);
  }
  *pos = i + n;
  return c;
}

// One line-break and one grapheme iterator per thread, made on first use;
// null when ICU cannot make them (then every character is its own cluster
// and breaks fall after spaces).
struct BreakIterators {
  std::unique_ptr<icu::BreakIterator> line;
  std::unique_ptr<icu::BreakIterator> character;
};

BreakIterators& break_iterators() {
  thread_local BreakIterators iterators = [] {
    BreakIterators made;
    UErrorCode status = U_ZERO_ERROR;
    made.line.reset(icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) made.line.reset();
    status = U_ZERO_ERROR;
    made.character.reset(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) made.character.reset();
    return made;
  }();
  return iterators;
}

// The boundaries of `text` after 0, one at a time, from `iterator` (UTF-8
// native indexes are byte offsets), so that a long line is never held as a
// list of boundaries. Without an iterator, or for a text too long for ICU's
// 32-bit indexes, every character is its own segment.
class BoundaryStream {
 public:
  BoundaryStream(icu::BreakIterator* iterator, std::string_view text) : text_(text) {
    if (iterator == nullptr || text.size() > size_t(INT32_MAX)) return;
    UErrorCode status = U_ZERO_ERROR;
    ut_ = utext_openUTF8(nullptr, text.data(), int64_t(text.size()), &status);
    if (U_FAILURE(status)) return;
    iterator->setText(ut_, status);
    if (U_SUCCESS(status)) iterator_ = iterator;
  }

  ~BoundaryStream() {
    if (iterator_ != nullptr) {
      // Leave the shared iterator on an empty text rather than on ours.
      UErrorCode status = U_ZERO_ERROR;
      UText* empty = utext_openUTF8(nullptr, "", 0, &status);
      iterator_->setText(empty, status);
      utext_close(empty);
    }
    utext_close(ut_);
  }

  BoundaryStream(const BoundaryStream&) = delete;
  BoundaryStream& operator=(const BoundaryStream&) = delete;

  // The next boundary; text.size() from the end on.
  size_t next() {
    if (last_ >= text_.size()) return text_.size();
    if (iterator_ == nullptr) {
      decode_at(text_, &last_, text_.size());
      return last_;
    }
    for (int32_t at = iterator_->next(); at != icu::BreakIterator::DONE; at = iterator_->next()) {
      const size_t pos = size_t(at);
      if (pos > last_ && pos <= text_.size()) {
        last_ = pos;
        return pos;
      }
    }
    last_ = text_.size();
    return last_;
  }

 private:
  std::string_view text_;
  icu::BreakIterator* iterator_ = nullptr;
  UText* ut_ = nullptr;
  size_t last_ = 0;
};

bool is_narrow_emoji(char32_t c) {
  return u_hasBinaryProperty(UChar32(c), UCHAR_EMOJI) &&
         !u_hasBinaryProperty(UChar32(c), UCHAR_EMOJI_PRESENTATION) && char_display_width(c) == 1;
}

// Walks `text` under the code-frame measure, calling `visit(begin, end,
// width)` for every character text[begin, end).
template <typename Visit>
void walk_frame_widths(std::string_view text, Visit&& visit) {
  size_t column = 0;
  bool in_escape = false;
  if (utf8::is_ascii(text)) {
    for (size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      size_t width;
      if (in_escape) {
        width = 0;
        if (c == 'm') in_escape = false;
      } else if (c == '\x1b') {
        width = 0;
        in_escape = true;
      } else if (c == '\t') {
        width = 4 - column % 4;
      } else {
        width = 1;
      }
      column += width;
      visit(i, i + 1, width);
    }
    return;
  }
  BoundaryStream clusters(break_iterators().character.get(), text);
  size_t begin = 0;
  while (begin < text.size()) {
    const size_t end = clusters.next();
    size_t pos = begin;
    bool first_of_cluster = true;
    while (pos < end) {
      const size_t char_begin = pos;
      const char32_t c = decode_at(text, &pos, end);
      size_t width;
      if (in_escape) {
        width = 0;
        if (c == 'm') in_escape = false;
      } else if (c == kEsc) {
        width = 0;
        in_escape = true;
      } else if (c == '\t') {
        width = 4 - column % 4;
      } else if (first_of_cluster) {
        width = cluster_display_width(text.substr(begin, end - begin));
      } else {
        width = 0;
      }
      first_of_cluster = false;
      column += width;
      visit(char_begin, pos, width);
    }
    begin = end;
  }
}

}  // namespace

size_t char_display_width(char32_t c) {
  if (c < 0x7F) return c >= 0x20 ? 1 : 0;
  if (c < 0xA0) return 0;
  if (c == 0xAD) return 1;  // soft hyphen: shown where it breaks
  const UChar32 u = UChar32(c);
  if ((c >= 0x1160 && c <= 0x11FF) || (c >= 0xD7B0 && c <= 0xD7FF)) return 0;
  switch (u_charType(u)) {
    case U_NON_SPACING_MARK:
    case U_ENCLOSING_MARK:
    case U_FORMAT_CHAR:
    case U_CONTROL_CHAR:
      return 0;
    default:
      break;
  }
  if (u_hasBinaryProperty(u, UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) return 0;
  switch (u_getIntPropertyValue(u, UCHAR_EAST_ASIAN_WIDTH)) {
    case U_EA_WIDE:
    case U_EA_FULLWIDTH:
      return 2;
    default:
      return 1;
  }
}

size_t cluster_display_width(std::string_view cluster) {
  size_t width = 0;
  size_t pos = 0;
  char32_t previous = 0;
  size_t previous_width = 0;
  while (pos < cluster.size()) {
    const char32_t c = decode_at(cluster, &pos, cluster.size());
    size_t w;
    if (c == kEmojiPresentation && previous_width == 1 && is_narrow_emoji(previous)) {
      w = 1;  // the selector turns a text-style emoji into a wide one
    } else if (previous == kZwj && u_hasBinaryProperty(UChar32(c), UCHAR_EXTENDED_PICTOGRAPHIC)) {
      w = 0;  // joined into the pictograph before it
    } else {
      w = char_display_width(c);
    }
    width += w;
    previous = c;
    previous_width = w;
  }
  return width;
}

size_t frame_display_width(std::string_view text) {
  size_t width = 0;
  bool plain = true;
  for (const char ch : text) {
    if (uint8_t(ch) >= 0x80 || ch == '\t' || ch == '\x1b') {
      plain = false;
      break;
    }
  }
  if (plain) return text.size();
  walk_frame_widths(text, [&](size_t, size_t, size_t w) { width += w; });
  return width;
}

void append_tabs_expanded(std::string_view line, std::string& out) {
  if (line.find('\t') == std::string_view::npos) {
    out.append(line);
    return;
  }
  walk_frame_widths(line, [&](size_t begin, size_t end, size_t width) {
    if (end == begin + 1 && line[begin] == '\t') {
      out.append(width, ' ');
    } else {
      out.append(line.substr(begin, end - begin));
    }
  });
}

namespace text_detail {

void skip_ansi_escape(std::string_view text, size_t* pos) {
  if (*pos >= text.size()) return;
  const char32_t next = decode_at(text, pos, text.size());
  if (next == '[') {
    while (*pos < text.size()) {
      const char32_t c = decode_at(text, pos, text.size());
      if (c >= 0x40 && c <= 0x7E) break;
    }
  } else if (next == ']') {
    char32_t last = ']';
    while (*pos < text.size()) {
      const char32_t c = decode_at(text, pos, text.size());
      if (c == 0x07 || (c == '\\' && last == kEsc)) break;
      last = c;
    }
  }
}

}  // namespace text_detail

size_t wrap_display_width(std::string_view text) {
  size_t width = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    const char32_t c = decode_at(text, &pos, text.size());
    if (c == kEsc) {
      text_detail::skip_ansi_escape(text, &pos);
      continue;
    }
    width += char_display_width(c);
  }
  return width;
}

std::vector<size_t> grapheme_boundaries(std::string_view text) {
  std::vector<size_t> out{0};
  BoundaryStream stream(break_iterators().character.get(), text);
  while (out.back() < text.size()) out.push_back(stream.next());
  return out;
}

std::vector<size_t> line_break_opportunities(std::string_view text) {
  std::vector<size_t> out;
  if (text.empty()) return out;
  icu::BreakIterator* iterator = break_iterators().line.get();
  if (iterator == nullptr || text.size() > size_t(INT32_MAX)) {
    // Without the rules: after each run of spaces.
    for (size_t i = 0; i + 1 < text.size(); ++i) {
      if (text[i] == ' ' && text[i + 1] != ' ') out.push_back(i + 1);
    }
    out.push_back(text.size());
    return out;
  }
  BoundaryStream stream(iterator, text);
  do {
    out.push_back(stream.next());
  } while (out.back() < text.size());
  return out;
}

}  // namespace nuv
