/*
 * Cuts a checked byte range out of source text and formats a range for messages.
 */
#include "nuv_span/span/span.h"

#include <cstdio>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_allocator/text/utf8.h"

namespace nuv {

std::string_view Span::source_text(std::string_view text) const {
  // The range checks run first, so both offsets are within the text when the boundary checks see
  // them.
  if (start > end || end > text.size() || !utf8::is_char_boundary(text, start) ||
      !utf8::is_char_boundary(text, end)) {
    internal_error("byte index " + std::to_string(start) + ".." + std::to_string(end) +
                   " is out of bounds of the source text");
  }
  return text.substr(start, end - start);
}

std::string debug_text(Span span, bool hex) {
  char buf[64];
  std::snprintf(buf, sizeof buf, hex ? "Span { start: %x, end: %x }" : "Span { start: %u, end: %u }",
                span.start, span.end);
  return buf;
}

}  // namespace nuv
