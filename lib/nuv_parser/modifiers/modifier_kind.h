// The modifier keywords that may stand before a declaration, class member,
// parameter, type parameter or type member, and the compact set the parser
// reads a run of them into.
//
// A set is one 16-bit word (bit n for `ModifierKind` n) plus the start offset
// of each present keyword; the keyword's length gives its span, so an error
// record needs only the start and the kind.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "absl/container/inlined_vector.h"
#include "nuv_parser/lexer/token_kind.h"
#include "nuv_span/span/span.h"

namespace nuv::parser {

// The value is the bit number in a set.
enum class ModifierKind : uint8_t {
  Declare = 0,
  Private = 1,
  Protected = 2,
  Public = 3,
  Static = 4,
  Readonly = 5,
  Abstract = 6,
  Override = 7,
  Async = 8,
  Const = 9,
  In = 10,
  Out = 11,
  Default = 12,
  Accessor = 13,
  Export = 14,
};

inline constexpr int kModifierKindCount = 15;
// `modifier_kind_of_token` for a token that is no modifier keyword.
inline constexpr uint8_t kNoModifier = 255;

// A set of modifier kinds.
using ModifierFlags = uint16_t;

constexpr ModifierFlags modifier_bit(ModifierKind kind) {
  return ModifierFlags(1u << uint8_t(kind));
}

inline constexpr ModifierFlags kAccessibilityModifiers = modifier_bit(ModifierKind::Private) |
                                                         modifier_bit(ModifierKind::Protected) |
                                                         modifier_bit(ModifierKind::Public);

// The keyword; its length is the length of the modifier's span.
std::string_view modifier_keyword(ModifierKind kind);
inline Span modifier_span(uint32_t start, ModifierKind kind) {
  return Span(start, start + uint32_t(modifier_keyword(kind).size()));
}

// The kinds that must not already be present when this one is read.
ModifierFlags modifier_conflicts(ModifierKind kind);

// The modifier kind a keyword token stands for, or kNoModifier.
uint8_t modifier_kind_of_token(TokenKind kind);

// The keywords of a set in kind order, joined by ", ".
std::string modifier_set_text(ModifierFlags flags);

// The modifiers written before one construct.
struct Modifiers {
  ModifierFlags flags = 0;
  // Meaningful only for present kinds.
  std::array<uint32_t, kModifierKindCount> starts{};

  bool empty() const { return flags == 0; }
  bool contains(ModifierKind kind) const { return (flags & modifier_bit(kind)) != 0; }
  uint32_t start(ModifierKind kind) const { return starts[uint8_t(kind)]; }
  void add(ModifierKind kind, uint32_t start) {
    flags |= modifier_bit(kind);
    starts[uint8_t(kind)] = start;
  }
};

// One modifier named in a report: its keyword's start and its kind.
struct Modifier {
  uint32_t start;
  ModifierKind kind;

  Span span() const { return modifier_span(start, kind); }
};

// The present modifiers outside `allowed`, in source order. Positions check
// a handful of modifiers at most, so the list stays inline.
using ModifierList = absl::InlinedVector<Modifier, 4>;
ModifierList disallowed_modifiers(const Modifiers& modifiers, ModifierFlags allowed);

}  // namespace nuv::parser
