/*
 * Reduces JSX text to the string a runtime receives, in one pass over its characters.
 * fixup_jsx_text cuts the text into kept slices, and decode_entities resolves references in each
 * slice after trimming, so white space written as a reference, such as `&#32;` at a line's edge,
 * survives.
 */
#include "nuv_transformer/jsx/jsx_text.h"

#include <cstddef>

#include "nuv_allocator/string_builder/string_builder.h"
#include "nuv_allocator/text/utf8.h"
#include "nuv_ecmascript/white_space/white_space.h"
#include "nuv_syntax/xml_entities/xml_entities.h"

namespace nuv::transformer {
namespace {

bool is_line_terminator(char32_t c) { return c == 0x0A || c == 0x0D || c == 0x2028 || c == 0x2029; }

constexpr size_t kNone = size_t(-1);

}  // namespace

Atom decode_entities(std::string_view text, Allocator& allocator) {
  std::optional<StringBuilder> decoded;
  decode_jsx_entities(text, decoded, text.size(), allocator);
  // Without references the result views the caller's bytes, which must outlive it.
  return decoded.has_value() ? Atom(decoded->into_str()) : Atom(text);
}

std::optional<Atom> fixup_jsx_text(std::string_view text, Allocator& allocator) {
  // The kept lines as slices of `text`; the first one is held back so that a
  // text of one line needs no builder.
  std::string_view first_line;
  bool have_first = false;
  std::optional<StringBuilder> joined;
  auto add_line = [&](std::string_view line) {
    if (!have_first) {
      first_line = line;
      have_first = true;
      return;
    }
    // The second kept line starts the builder and first writes the line held back.
    if (!joined.has_value()) {
      joined.emplace(StringBuilder::with_capacity_in(text.size(), allocator));
      joined->push_str(decode_entities(first_line, allocator).as_str());
    }
    joined->push_byte(' ');
    joined->push_str(decode_entities(line, allocator).as_str());
  };

  // Starting at 0, not kNone, keeps the first line's leading white space.
  size_t first = 0;
  size_t last = kNone;
  for (size_t i = 0; i < text.size();) {
    const size_t start = i;
    const char32_t c = utf8::decode(text, &i);
    if (is_line_terminator(c)) {
      // A line with no visible character has one of the two unset and is dropped.
      if (first != kNone && last != kNone) add_line(text.substr(first, last - first));
      first = kNone;
    } else if (!is_jsx_text_white_space(c)) {
      last = i;
      if (first == kNone) first = start;
    }
  }
  // No cut at `last` here: the final line keeps its tail.
  if (first != kNone) add_line(text.substr(first));

  if (joined.has_value()) return Atom(joined->into_str());
  if (have_first) return decode_entities(first_line, allocator);
  return std::nullopt;
}

}  // namespace nuv::transformer
