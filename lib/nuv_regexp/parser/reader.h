// The units of a pattern or flags text, one per character (outside unicode
// mode one per UTF-16 code unit), each with its byte offsets, and the
// parser's cursor over them. The text is decoded once.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace nuv::regexp {

struct ReaderUnit {
  uint32_t start = 0;  // UTF-8 byte offsets inside the text
  uint32_t end = 0;
  uint32_t cp = 0;  // code point; outside unicode mode possibly a surrogate half
};
static_assert(sizeof(ReaderUnit) == 12);

// Returned by `peek` past the end; never a code point.
inline constexpr uint32_t kNoUnit = 0xFFFFFFFF;

class Reader {
 public:
  Reader(std::string_view text, bool unicode_mode);

  // A saved position: the cursor and the current offset.
  struct Checkpoint {
    uint32_t index;
    uint32_t offset;
  };

  uint32_t peek(uint32_t ahead = 0) const {
    const size_t at = size_t(index_) + ahead;
    return at < units_.size() ? units_[at].cp : kNoUnit;
  }
  bool eat(uint32_t cp) {
    if (peek() != cp) return false;
    advance();
    return true;
  }
  void advance() {
    offset_ = units_[index_].end;
    ++index_;
  }
  bool at_end() const { return index_ >= units_.size(); }
  Checkpoint checkpoint() const { return {index_, offset_}; }
  void rewind(Checkpoint c) {
    index_ = c.index;
    offset_ = c.offset;
  }
  // The end offset of the last unit eaten, 0 before the first.
  uint32_t offset() const { return offset_; }
  uint32_t index() const { return index_; }
  // Offsets of the unit at the cursor plus `ahead` (the text end past it).
  uint32_t unit_start(uint32_t ahead = 0) const;
  uint32_t unit_end(uint32_t ahead = 0) const;
  std::string_view slice(uint32_t start, uint32_t end) const {
    return text_.substr(start, end - start);
  }
  std::string_view text() const { return text_; }
  const std::vector<ReaderUnit>& units() const { return units_; }

 private:
  std::vector<ReaderUnit> units_;
  std::string_view text_;
  uint32_t index_ = 0;
  uint32_t offset_ = 0;
};

}  // namespace nuv::regexp
