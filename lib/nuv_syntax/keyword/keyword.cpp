#include "nuv_syntax/keyword/keyword.h"

#include <cstring>

#include "nuv_syntax/perfect_hash/perfect_hash.h"

namespace nuv {
namespace {

#include "nuv_syntax/keyword/reserved_keywords.inc"

static_assert(kKeywordMaxLength < sizeof(ReservedKeyword::text));

}  // namespace

constinit const std::span<const ReservedKeyword> RESERVED_KEYWORDS{kKeywordTable};

bool is_reserved_keyword(std::string_view text) {
  if (text.size() < kKeywordMinLength || text.size() > kKeywordMaxLength) return false;
  const ReservedKeyword& entry =
      kKeywordTable[perfect_hash::slot(text, kKeywordShape, kKeywordDisplacement)];
  return entry.length == text.size() && std::memcmp(entry.text, text.data(), text.size()) == 0;
}

}  // namespace nuv
