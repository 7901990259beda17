/*
 * Decodes UTF-8 text once into an array of units and answers byte-offset questions for the
 * parser's cursor. The constructor fills `units_`, which the inline cursor methods in the header
 * step through. `text_` is only a view, so the caller's text must outlive the reader.
 */
#include "nuv_regexp/parser/reader.h"

#include "nuv_allocator/text/utf8.h"

namespace nuv::regexp {

Reader::Reader(std::string_view text, bool unicode_mode) : text_(text) {
  units_.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    const uint32_t start = uint32_t(pos);
    const char32_t c = utf8::decode(text, &pos);
    const uint32_t end = uint32_t(pos);
    // U+1F600 becomes the units 0xD83D and 0xDE00, and both carry the byte range of the one
    // character.
    if (!unicode_mode && c > 0xFFFF) {
      // The non-unicode grammar sees UTF-16 code units.
      units_.push_back({start, end, uint32_t(0xD800 + ((c - 0x10000) >> 10))});
      units_.push_back({start, end, uint32_t(0xDC00 + (c & 0x3FF))});
    } else {
      units_.push_back({start, end, uint32_t(c)});
    }
  }
}

uint32_t Reader::unit_start(uint32_t ahead) const {
  const size_t at = size_t(index_) + ahead;
  return at < units_.size() ? units_[at].start : uint32_t(text_.size());
}

uint32_t Reader::unit_end(uint32_t ahead) const {
  const size_t at = size_t(index_) + ahead;
  return at < units_.size() ? units_[at].end : uint32_t(text_.size());
}

}  // namespace nuv::regexp
