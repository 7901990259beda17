/*
 * Maps a token kind to its text or name by array lookup, finds a keyword's kind from its text, and
 * tells which kinds are modifiers. Every table expands the same token_kind.def list, so one index
 * fits all four. The returned views point at string literals and stay valid for the whole run.
 */
#include "nuv_parser/lexer/token_kind.h"

#include "nuv_parser/lexer/keyword_table.h"

namespace nuv::parser {
namespace {

// Texts and names as pointer tables plus one-byte length tables, indexed by
// the kind.
constexpr const char* kTexts[] = {
#define NUV_TOKEN_KIND(name, text) text,
#include "nuv_parser/lexer/token_kind.def"
#undef NUV_TOKEN_KIND
};
// Size less the closing NUL, so `text` must be a literal, not a pointer: "=>" gives 3 - 1 = 2.
// Beyond 255 the cast would wrap silently.
constexpr uint8_t kTextLengths[] = {
#define NUV_TOKEN_KIND(name, text) uint8_t(sizeof(text) - 1),
#include "nuv_parser/lexer/token_kind.def"
#undef NUV_TOKEN_KIND
};
constexpr const char* kNames[] = {
#define NUV_TOKEN_KIND(name, text) #name,
#include "nuv_parser/lexer/token_kind.def"
#undef NUV_TOKEN_KIND
};
constexpr uint8_t kNameLengths[] = {
#define NUV_TOKEN_KIND(name, text) uint8_t(sizeof(#name) - 1),
#include "nuv_parser/lexer/token_kind.def"
#undef NUV_TOKEN_KIND
};
// Compares counts only; entries ordered differently from the enum would still pass.
static_assert(sizeof(kTextLengths) == kTokenKindCount && sizeof(kNameLengths) == kTokenKindCount);

}  // namespace

std::string_view token_kind_text(TokenKind kind) {
  // The index is unchecked: `kind` must be below kTokenKindCount.
  return {kTexts[uint8_t(kind)], kTextLengths[uint8_t(kind)]};
}

std::string_view token_kind_name(TokenKind kind) {
  return {kNames[uint8_t(kind)], kNameLengths[uint8_t(kind)]};
}

TokenKind keyword_kind_from_text(std::string_view text) {
  return keyword_detail::lookup(text, text.size());
}

bool is_modifier_keyword(TokenKind kind) {
  switch (kind) {
    case TokenKind::Const:
    case TokenKind::Default:
    case TokenKind::Export:
    case TokenKind::In:
    case TokenKind::Async:
    case TokenKind::Accessor:
    case TokenKind::Abstract:
    case TokenKind::Declare:
    case TokenKind::Out:
    case TokenKind::Readonly:
    case TokenKind::Override:
    case TokenKind::Private:
    case TokenKind::Protected:
    case TokenKind::Public:
    case TokenKind::Static:
      return true;
    default:
      return false;
  }
}

}  // namespace nuv::parser
