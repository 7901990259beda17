// Reading a run of modifier keywords, with the order, duplicate and
// combination checks made while reading, and the per-position report of
// modifiers a position does not allow.
#include <bit>

#include "nuv_parser/cursor/parser_impl.h"

namespace nuv::parser {

namespace {

// What a modifier can stand before: a name of any kind, a computed or
// string or numeric key, a body, `*` or `...`.
bool is_modifiable(TokenKind kind) {
  // Keywords count because the next word may be another modifier or the member's own name, so
  // `public static x` passes at `public`. Punctuation such as `:` or `;` gives false, which leaves
  // `public` in `public: 1` to be read as a name.
  switch (kind) {
    case TokenKind::LBrack:
    case TokenKind::LCurly:
    case TokenKind::Star:
    case TokenKind::Dot3:
    case TokenKind::PrivateIdentifier:
    case TokenKind::Ident:
    case TokenKind::Str:
      return true;
    default:
      return is_keyword_kind(kind) || is_number_kind(kind);
  }
}

}  // namespace

// Judges the current keyword by the token after it and consumes nothing. `parse_modifiers` settles
// `const` and `static` itself and asks here about the other kinds.
bool ParserImpl::modifier_can_follow() {
  const Token next = peek_token();
  switch (token.kind) {
    case TokenKind::Const:
      return next.kind == TokenKind::Enum;
    case TokenKind::Get:
    case TokenKind::Set:
      // A property name follows, on any line.
      return next.kind == TokenKind::Ident || next.kind == TokenKind::LBrack ||
             next.kind == TokenKind::PrivateIdentifier || is_keyword_kind(next.kind) ||
             is_number_kind(next.kind) || next.kind == TokenKind::Str;
    case TokenKind::Static:
      // No line check here: `static` still modifies a name on the next line.
      return is_modifiable(next.kind);
    default:
      // With `async` and `foo` on separate lines, `async` is left unread, as a name of its own.
      return !next.is_on_new_line && is_modifiable(next.kind);
  }
}

// Takes keywords until one fails its test. Each is judged by peeking before `bump()`, so when the
// loop stops, `token` is the first token not taken and nothing has to be rewound.
Modifiers ParserImpl::parse_modifiers(bool allow_const, bool static_block_position) {
  Modifiers modifiers;
  for (;;) {
    const uint8_t index = modifier_kind_of_token(token.kind);
    if (index == kNoModifier) break;
    const ModifierKind kind = ModifierKind(index);
    bool accepted;
    if (kind == ModifierKind::Const) {
      // Stopping here leaves `const x` whole for whoever reads the declaration.
      if (!allow_const) break;
      const Token next = peek_token();
      accepted = !next.is_on_new_line && is_modifiable(next.kind);
    } else if (kind == ModifierKind::Static) {
      // A second `static` is the member's name; `static {` a static block.
      if (modifiers.contains(ModifierKind::Static)) break;
      const Token next = peek_token();
      // Without the flag `{` passes `is_modifiable`, and `static` would be taken as a modifier of
      // the body.
      if (static_block_position && next.kind == TokenKind::LCurly) break;
      accepted = is_modifiable(next.kind);
    } else {
      accepted = modifier_can_follow();
    }
    if (!accepted) break;
    // Saved first, because `bump()` moves `token` on to the next keyword or name.
    const uint32_t start = token.start;
    bump();
    // Tested before `add`, so the flags hold earlier keywords only; the other way round a lone
    // `readonly` would look like a repeat of itself.
    if (modifiers.flags & modifier_conflicts(kind))
      report_modifier_order(kind, start, modifiers.flags);
    // A keyword that was reported is still added and the run goes on. A repeat overwrites the
    // earlier start: `readonly readonly x` ends with start 9.
    modifiers.add(kind, start);
  }
  return modifiers;
}

// The same loop with other stopping rules: it does not break at a second `static`, has no static
// block case, and takes `const` solely before `enum`.
Modifiers ParserImpl::parse_modifiers_of_member() {
  Modifiers modifiers;
  for (;;) {
    const uint8_t index = modifier_kind_of_token(token.kind);
    if (index == kNoModifier) break;
    const ModifierKind kind = ModifierKind(index);
    const Token next = peek_token();
    bool accepted;
    if (kind == ModifierKind::Const) {
      accepted = next.kind == TokenKind::Enum;
    } else if (kind == ModifierKind::Accessor || kind == ModifierKind::Static) {
      // These two may stand on a line above the name, so `static`, `accessor` and `x` on three
      // lines give both modifiers.
      accepted = is_modifiable(next.kind);
    } else {
      accepted = !next.is_on_new_line && is_modifiable(next.kind);
    }
    if (!accepted) break;
    const uint32_t start = token.start;
    bump();
    if (modifiers.flags & modifier_conflicts(kind))
      report_modifier_order(kind, start, modifiers.flags);
    modifiers.add(kind, start);
  }
  return modifiers;
}

// Pushes exactly one error for the keyword just read; the first matching case wins, so the order
// of the tests decides the message. Callers must have found a conflict between `before` and
// `kind`.
void ParserImpl::report_modifier_order(ModifierKind kind, uint32_t start, ModifierFlags before) {
  using K = ModifierKind;
  const Span span = modifier_span(start, kind);
  // Comes before the repeat test, so `public public` gets the accessibility message too.
  if ((modifier_bit(kind) & kAccessibilityModifiers) && (before & kAccessibilityModifiers)) {
    push_error(DeferredParseError::with_modifier(DeferredErrorKind::AccessibilityAlreadySeen, start,
                                                 uint8_t(kind), span));
    return;
  }
  if (before & modifier_bit(kind)) {
    push_error(DeferredParseError::with_modifier(DeferredErrorKind::ModifierAlreadySeen, start,
                                                 uint8_t(kind), span));
    return;
  }
  const ModifierFlags conflicting = before & modifier_conflicts(kind);
  // Picks the conflicting kind with the lowest bit number, not the one written first: bits 4 and 8
  // give 4, `Static`. An empty set would give 32, which is no kind.
  const K earlier = K(std::countr_zero(unsigned(conflicting)));
  // The message names `override`, while the span stays on the `declare` just read.
  if (kind == K::Declare && earlier == K::Override) {
    push_error(DeferredParseError::with_modifier(DeferredErrorKind::ModifierInAmbientContext, start,
                                                 uint8_t(K::Override), span));
    return;
  }
  // These pairs clash in either order, so no reordering would help and the "must precede" message
  // below would mislead.
  const bool with_abstract =
      (kind == K::Private && earlier == K::Abstract) ||
      (kind == K::Static && earlier == K::Abstract) ||
      (kind == K::Abstract &&
       (earlier == K::Private || earlier == K::Static || earlier == K::Async)) ||
      (kind == K::Async && earlier == K::Abstract);
  if (with_abstract) {
    // Named with the other modifier first and `abstract` second.
    const K other = kind == K::Abstract ? earlier : kind;
    push_error(DeferredParseError::with_modifier(DeferredErrorKind::ModifierConflict, start,
                                                 uint8_t(other), span)
                   .and_byte2(uint8_t(K::Abstract)));
    return;
  }
  if (kind == K::Override && earlier == K::Declare) {
    push_error(DeferredParseError::with_modifier(DeferredErrorKind::ModifierConflict, start,
                                                 uint8_t(K::Override), span)
                   .and_byte2(uint8_t(K::Declare)));
    return;
  }
  // What is left is a matter of order: for `static public x`, `kind` is `Public` and `earlier` is
  // `Static`.
  push_error(DeferredParseError::with_modifier(DeferredErrorKind::ModifierMustPrecede, start,
                                               uint8_t(kind), span)
                 .and_byte2(uint8_t(earlier)));
}

void ParserImpl::report_disallowed_modifiers(DeferredErrorKind kind, const Modifiers& modifiers,
                                             ModifierFlags allowed, bool help) {
  // Leaves early in the usual case, before a list is built. `~` widens to `int`, so the cast
  // brings the mask back to 16 bits.
  if ((modifiers.flags & ModifierFlags(~allowed)) == 0) return;
  for (const Modifier& modifier : disallowed_modifiers(modifiers, allowed)) {
    DeferredParseError error = DeferredParseError::with_modifier(
        kind, modifier.start, uint8_t(modifier.kind), modifier.span());
    // `and_allowed` is called on an rvalue, hence the move out and the assignment back.
    if (help) error = std::move(error).and_allowed(allowed);
    push_error(std::move(error));
  }
}

}  // namespace nuv::parser
