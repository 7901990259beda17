/*
 * Decides whether a regular-expression literal can stay as written and builds the constructor call
 * when it cannot. The environment's switches are first folded into a flag mask and three pattern
 * switches. For each literal the mask is tested first, and the pattern tree is searched only if
 * the flags pass. That search keeps a stack of pointers into the tree and stops at the first
 * unsupported construct. Character classes get a search of their own, since their contents are a
 * different node type from terms.
 */
#include "nuv_transformer/regexp/regexp_transform.h"

#include <vector>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_ast/ast/regexp_services.h"
#include "nuv_ast/ast_util/ast_util.h"

namespace nuv::transformer {

using ast::RegExpFlags;

// A switch that is on in `env` means the feature has to be lowered. With only the sticky and
// dot-all switches on, the mask is kY | kS and `check_pattern` stays false, so patterns are never
// searched.
RegExpTransformOptions RegExpTransformOptions::from_env(const EnvOptions& env) {
  RegExpTransformOptions options;
  uint8_t bits = 0;
  if (env.regexp_sticky_flag) bits |= RegExpFlags::kY;
  if (env.regexp_unicode_flag) bits |= RegExpFlags::kU;
  if (env.regexp_dot_all_flag) bits |= RegExpFlags::kS;
  if (env.regexp_match_indices) bits |= RegExpFlags::kD;
  if (env.regexp_set_notation) bits |= RegExpFlags::kV;
  options.unsupported_flags.bits = bits;
  options.named_capture_groups = env.regexp_named_capture_groups;
  options.unicode_property_escapes = env.regexp_unicode_property_escapes;
  options.lookbehind_assertions = env.regexp_lookbehind_assertions;
  // any() and transform_literal read this field instead of the three switches, so a further
  // pattern feature must be added here as well as to the search.
  options.check_pattern = options.named_capture_groups || options.unicode_property_escapes ||
                          options.lookbehind_assertions;
  return options;
}

namespace {

// Pattern trees nest as deep as the source allows, so both searches below
// keep their own stacks instead of recursing.
void push_disjunction(std::vector<const regexp::RegExpTerm*>& stack,
                      const regexp::Disjunction& disjunction) {
  // Reversed, so that terms are popped in source order.
  for (size_t a = disjunction.alternatives.size(); a-- > 0;) {
    const auto& body = disjunction.alternatives[a].body;
    // The stack holds addresses of elements inside the tree, so the tree must not change during a
    // search. For `ab|c` the pushes are c, b, a; an empty alternative pushes nothing.
    for (size_t t = body.size(); t-- > 0;) stack.push_back(&body[t]);
  }
}

bool search_terms(std::vector<const regexp::RegExpTerm*>& stack,
                  const RegExpTransformOptions& options) {
  using regexp::RegExpTermTag;
  while (!stack.empty()) {
    // This refers to the node in the tree, not to the stack's slot, so it stays valid after the
    // pop and while children are pushed.
    const regexp::RegExpTerm& term = *stack.back();
    stack.pop_back();
    switch (term.tag()) {
      case RegExpTermTag::LookAroundAssertion: {
        const auto* node = term.as<regexp::LookAroundAssertion>();
        if (options.lookbehind_assertions &&
            (node->kind == regexp::LookAroundAssertionKind::Lookbehind ||
             node->kind == regexp::LookAroundAssertionKind::NegativeLookbehind)) {
          return true;
        }
        // Lookaheads, and lookbehinds when those are supported, can still hold an unsupported term
        // further in.
        push_disjunction(stack, node->body);
        break;
      }
      case RegExpTermTag::Quantifier:
        stack.push_back(&term.as<regexp::Quantifier>()->body);
        break;
      case RegExpTermTag::UnicodePropertyEscape:
        if (options.unicode_property_escapes) return true;
        break;
      case RegExpTermTag::CharacterClass:
        if (options.unicode_property_escapes &&
            class_has_property_escape(*term.as<regexp::CharacterClass>())) {
          return true;
        }
        break;
      case RegExpTermTag::CapturingGroup: {
        const auto* node = term.as<regexp::CapturingGroup>();
        if (options.named_capture_groups && node->name.has_value()) return true;
        push_disjunction(stack, node->body);
        break;
      }
      case RegExpTermTag::IgnoreGroup:
        push_disjunction(stack, term.as<regexp::IgnoreGroup>()->body);
        break;
      // Other terms count as supported. A named back-reference such as `\k<x>` needs no case,
      // because the group it names already triggers the rewrite.
      default:
        break;
    }
  }
  return false;
}

}  // namespace

bool pattern_has_unsupported_feature(const regexp::Pattern& pattern,
                                     const RegExpTransformOptions& options) {
  std::vector<const regexp::RegExpTerm*> stack;
  push_disjunction(stack, pattern.body);
  return search_terms(stack, options);
}

// For `[[\p{L}]--a]` the outer class pushes the nested one, and the escape is found when that is
// popped. The visiting order is free, as only yes or no is returned.
bool class_has_property_escape(const regexp::CharacterClass& character_class) {
  std::vector<const regexp::CharacterClass*> stack{&character_class};
  while (!stack.empty()) {
    const regexp::CharacterClass& current = *stack.back();
    stack.pop_back();
    for (const regexp::CharacterClassContents& element : current.body) {
      switch (element.tag()) {
        case regexp::CharacterClassContentsTag::UnicodePropertyEscape:
          return true;
        case regexp::CharacterClassContentsTag::NestedCharacterClass:
          stack.push_back(element.as<regexp::CharacterClass>());
          break;
        default:
          break;
      }
    }
  }
  return false;
}

void RegExp::transform_literal(const RegExpTransformOptions& options, ast::Expression& slot,
                               TraverseCtx& ctx) {
  ast::RegExpLiteral* literal = slot.as_regexp_literal();
  if (literal == nullptr) NUV_UNREACHABLE();
  Allocator& allocator = ctx.ast.allocator();
  const RegExpFlags flags = literal->regex.flags;
  // One unsupported flag is enough: `gy` with only kY in the mask skips the pattern check, and the
  // pattern is then not parsed here either.
  if ((flags.bits & options.unsupported_flags.bits) == 0) {
    if (!options.check_pattern) return;
    const regexp::Pattern* pattern = literal->regex.pattern.pattern;
    // The literal may come without a parsed tree. Parsing waits until here, so its cost and its
    // errors arise only when a pattern switch is on.
    if (pattern == nullptr) {
      ast::ParsedPattern parsed = ast::parse_pattern(*literal, allocator);
      if (parsed.error) {
        ctx.state->errors.push_back(std::move(*parsed.error));
        return;
      }
      pattern = parsed.pattern;
    }
    if (pattern == nullptr || !pattern_has_unsupported_feature(*pattern, options)) return;
  }

  const Ident name("RegExp");
  // The lookup starts at the literal's own scope, so a local binding called `RegExp` becomes the
  // callee's symbol.
  const SymbolId symbol =
      ctx.scoping.scoping().find_binding(ctx.current_scope_id(), name);
  ast::Expression callee =
      ast::Expression::from_identifier_reference(ctx.create_ident_reference(name, symbol));
  auto arguments = ArenaVec<ast::Argument>::with_capacity_in(2, allocator);
  arguments.push(ast::Argument::from_string_literal(
      ctx.ast.alloc_string_literal(Span(), literal->regex.pattern.text)));
  // This argument is passed even without flags, as an empty string.
  arguments.push(ast::Argument::from_string_literal(ctx.ast.alloc_string_literal(
      Span(), Atom::from_in(ast::to_string(flags).as_str(), allocator))));
  // The slot is assigned last because the literal it held is still read for its span, which the
  // new expression takes over.
  slot = ast::Expression::from_new_expression(
      ctx.ast.alloc_new_expression(literal->span, callee, nullptr, arguments));
}

}  // namespace nuv::transformer
