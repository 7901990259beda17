/*
 * Answers two word lookups from generated tables: reserved words with one perfect-hash probe and
 * one comparison, words ending an expression by binary search.
 */
#include "nuv_syntax/keyword/keyword.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "nuv_syntax/perfect_hash/perfect_hash.h"

namespace nuv {
namespace {

#include "nuv_syntax/keyword/reserved_keywords.inc"
#include "nuv_syntax/keyword/type_argument_end_words.inc"

static_assert(kKeywordMaxLength < sizeof(ReservedKeyword::text));

}  // namespace

constinit const std::span<const ReservedKeyword> RESERVED_KEYWORDS{kKeywordTable};

bool is_reserved_keyword(std::string_view text) {
  // The hash reads two bytes at either end, so the empty text must be turned away before it.
  if (text.size() < kKeywordMinLength || text.size() > kKeywordMaxLength) return false;
  const ReservedKeyword& entry =
      kKeywordTable[perfect_hash::slot(text, kKeywordShape, kKeywordDisplacement)];
  return entry.length == text.size() && std::memcmp(entry.text, text.data(), text.size()) == 0;
}

bool word_ends_expression_after_type_arguments(std::string_view text) {
  // Works only while the table stays sorted by byte order.
  return std::binary_search(std::begin(kTypeArgumentEndWords), std::end(kTypeArgumentEndWords),
                            text);
}

}  // namespace nuv
