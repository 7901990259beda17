/*
 * Holds the tables and set operations for modifiers such as `static` or `readonly`. A modifier
 * kind serves both as an index into the keyword and conflict tables and as a bit position in a
 * flag set, so the order of the kinds, the table rows and the bits must agree. Tokens are mapped
 * to kinds first; flag sets are then turned into message text or into a list of the modifiers that
 * a place does not allow.
 */
#include "nuv_parser/modifiers/modifier_kind.h"

#include <algorithm>

namespace nuv::parser {
namespace {

using K = ModifierKind;

constexpr ModifierFlags bits(std::initializer_list<K> kinds) {
  ModifierFlags flags = 0;
  for (K k : kinds) flags |= modifier_bit(k);
  return flags;
}

// Indexed by ModifierKind. A row left out of either table would not stop the build: the last
// entries would just be empty or zero.
constexpr std::array<std::string_view, kModifierKindCount> kKeywords = {
    "declare", "private", "protected", "public", "static",  "readonly", "abstract", "override",
    "async",   "const",   "in",        "out",    "default", "accessor", "export",
};

// Contains all three accessibility words, so each conflicts with itself and with the other two.
constexpr ModifierFlags kAccessibilityConflicts =
    bits({K::Private, K::Protected, K::Public, K::Static, K::Readonly, K::Abstract, K::Override,
          K::Async, K::Accessor});

// Each row includes its own bit, so a repeated modifier conflicts with itself. The table is not
// symmetric: the private row has Static, but the static row lacks Private, so it matters which of
// the two is looked up.
constexpr std::array<ModifierFlags, kModifierKindCount> kConflicts = {
    bits({K::Declare, K::Override}),                                                  // declare
    kAccessibilityConflicts,                                                          // private
    kAccessibilityConflicts,                                                          // protected
    kAccessibilityConflicts,                                                          // public
    bits({K::Static, K::Readonly, K::Abstract, K::Override, K::Async, K::Accessor}),  // static
    bits({K::Readonly}),                                                              // readonly
    bits({K::Private, K::Static, K::Abstract, K::Override, K::Async, K::Accessor}),   // abstract
    bits({K::Declare, K::Readonly, K::Override, K::Async, K::Accessor}),              // override
    bits({K::Abstract, K::Async}),                                                    // async
    bits({K::Const}),                                                                 // const
    bits({K::In}),                                                                    // in
    bits({K::Out}),                                                                   // out
    bits({K::Default}),                                                               // default
    bits({K::Accessor}),                                                              // accessor
    bits({K::Declare, K::Abstract, K::Async, K::Export}),                             // export
};

}  // namespace

// Records carry the kind as a byte; one the parser never writes names nothing.
std::string_view modifier_keyword(ModifierKind kind) {
  return uint8_t(kind) < kModifierKindCount ? kKeywords[uint8_t(kind)] : std::string_view();
}

ModifierFlags modifier_conflicts(ModifierKind kind) {
  // A kind outside the table conflicts with nothing.
  return uint8_t(kind) < kModifierKindCount ? kConflicts[uint8_t(kind)] : 0;
}

// Token kinds and modifier kinds are numbered separately, hence the explicit mapping. Compare the
// result with kNoModifier before using it as a kind.
uint8_t modifier_kind_of_token(TokenKind kind) {
  switch (kind) {
    case TokenKind::Declare:
      return uint8_t(K::Declare);
    case TokenKind::Private:
      return uint8_t(K::Private);
    case TokenKind::Protected:
      return uint8_t(K::Protected);
    case TokenKind::Public:
      return uint8_t(K::Public);
    case TokenKind::Static:
      return uint8_t(K::Static);
    case TokenKind::Readonly:
      return uint8_t(K::Readonly);
    case TokenKind::Abstract:
      return uint8_t(K::Abstract);
    case TokenKind::Override:
      return uint8_t(K::Override);
    case TokenKind::Async:
      return uint8_t(K::Async);
    case TokenKind::Const:
      return uint8_t(K::Const);
    case TokenKind::In:
      return uint8_t(K::In);
    case TokenKind::Out:
      return uint8_t(K::Out);
    case TokenKind::Default:
      return uint8_t(K::Default);
    case TokenKind::Accessor:
      return uint8_t(K::Accessor);
    case TokenKind::Export:
      return uint8_t(K::Export);
    default:
      return kNoModifier;
  }
}

// Lists the words in kind order, not source order: bits 1 and 4 give "private, static" however
// they were written. An empty set gives empty text.
std::string modifier_set_text(ModifierFlags flags) {
  std::string text;
  for (int i = 0; i < kModifierKindCount; ++i) {
    if (!(flags & (1u << i))) continue;
    if (!text.empty()) text += ", ";
    text += kKeywords[i];
  }
  return text;
}

ModifierList disallowed_modifiers(const Modifiers& modifiers, ModifierFlags allowed) {
  ModifierList out;
  // `~` on a type narrower than int yields an int, so the cast brings the mask back to the flag
  // width.
  const ModifierFlags present = modifiers.flags & ModifierFlags(~allowed);
  if (present == 0) return out;
  for (int i = 0; i < kModifierKindCount; ++i) {
    // There is one start per kind, read only when its bit is set, so a repeated modifier is listed
    // once.
    if (present & (1u << i)) out.push_back({modifiers.starts[i], ModifierKind(i)});
  }
  // The loop collected in kind order. For `static private` with neither allowed it found private
  // first; sorting by start puts static back in front, as in the source.
  std::stable_sort(out.begin(), out.end(),
                   [](const Modifier& a, const Modifier& b) { return a.start < b.start; });
  return out;
}

}  // namespace nuv::parser
