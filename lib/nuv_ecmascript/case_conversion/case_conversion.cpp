#include "nuv_ecmascript/case_conversion/case_conversion.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "nuv_allocator/text/utf8.h"

namespace nuv {
namespace {

std::string to_utf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

struct UpperCaseEntry {
  char32_t code_point;
  uint8_t length;
  char32_t mapped[3];
};

#include "nuv_ecmascript/case_conversion/upper_case_table.inc"

// The full uppercase mapping of a character above U+007F; null when it maps
// to itself.
const UpperCaseEntry* upper_case_entry(char32_t c) {
  const UpperCaseEntry* end = std::end(kUpperCase);
  const UpperCaseEntry* it = std::lower_bound(
      std::begin(kUpperCase), end, c,
      [](const UpperCaseEntry& entry, char32_t key) { return entry.code_point < key; });
  return it != end && it->code_point == c ? it : nullptr;
}

}  // namespace

CowStr to_lowercase_cow(std::string_view text) {
  // Cheap exit: plain ASCII without capitals.
  bool ascii = true;
  bool has_upper = false;
  for (char c : text) {
    if (uint8_t(c) >= 0x80) ascii = false;
    if (c >= 'A' && c <= 'Z') has_upper = true;
  }
  if (ascii && !has_upper) return CowStr::borrowed(text);
  icu::UnicodeString s = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), text.size()));
  s.toLower(icu::Locale::getRoot());
  std::string lowered = to_utf8(s);
  if (lowered == text) return CowStr::borrowed(text);
  return CowStr::owned(std::move(lowered));
}

CowStr to_uppercase_cow(std::string_view text) {
  // The first character whose full uppercase mapping differs from itself.
  size_t first = text.size();
  for (size_t i = 0; i < text.size();) {
    const size_t at = i;
    const char32_t c = utf8::decode(text, &i);
    if (c < 0x80) {
      if (c >= 'a' && c <= 'z') {
        first = at;
        break;
      }
      continue;
    }
    if (upper_case_entry(c) != nullptr) {
      first = at;
      break;
    }
  }
  if (first == text.size()) return CowStr::borrowed(text);
  std::string out(text.substr(0, first));
  // Each character is mapped on its own: the mapping of one character never
  // depends on its neighbours here.
  for (size_t i = first; i < text.size();) {
    const char32_t c = utf8::decode(text, &i);
    if (c < 0x80) {
      out.push_back(c >= 'a' && c <= 'z' ? char(c - 32) : char(c));
      continue;
    }
    const UpperCaseEntry* entry = upper_case_entry(c);
    if (entry == nullptr) {
      // Kept as written (a malformed byte becomes U+FFFD, as before).
      char bytes[4];
      out.append(bytes, utf8::encode(c, bytes));
      continue;
    }
    for (uint8_t k = 0; k < entry->length; ++k) {
      char bytes[4];
      out.append(bytes, utf8::encode(entry->mapped[k], bytes));
    }
  }
  return CowStr::owned(std::move(out));
}

CowStr to_ascii_lowercase_cow(std::string_view text) {
  size_t first = 0;
  while (first < text.size() && !(text[first] >= 'A' && text[first] <= 'Z')) ++first;
  if (first == text.size()) return CowStr::borrowed(text);
  std::string out(text);
  for (size_t i = first; i < out.size(); ++i) {
    if (out[i] >= 'A' && out[i] <= 'Z') out[i] = char(out[i] + 32);
  }
  return CowStr::owned(std::move(out));
}

}  // namespace nuv
