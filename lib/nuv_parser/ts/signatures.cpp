// TypeScript type parameters and type arguments (in types, heritage clauses
// and, speculatively, after expressions), and the members of type literals
// and interfaces: property, method, call, construct, index and accessor
// signatures.
#include <algorithm>

#include "nuv_parser/cursor/parser_impl.h"

namespace nuv::parser {

using namespace ast;  // NOLINT: the grammar speaks in node types

namespace {

// Running out of input counts as the end of a list, so loops that test this stop on unterminated
// source. It doesn't prove that the closing token is there: callers still check for it afterwards.
bool at_list_end(const Token& token, TokenKind closing) {
  return token.kind == closing || token.kind == TokenKind::Eof ||
         token.kind == TokenKind::Undetermined;
}

// The words that name a keyword type and so cannot name a declared type.
bool is_reserved_type_name(std::string_view name) {
  static constexpr std::string_view kNames[] = {
      "any",    "void",   "never",     "number",  "bigint", "string",
      "symbol", "object", "undefined", "unknown", "boolean"};
  for (std::string_view reserved : kNames) {
    if (name == reserved) return true;
  }
  return false;
}

// The operators after which `f<T>` is an instantiation, not a comparison.
bool is_binary_operator_after_type_arguments(TokenKind kind) {
  switch (kind) {
// The token table is included twice in this file. Here the first macro turns its entries into case
// labels and the second expands to nothing; the function below does the reverse. An entry
// therefore lands in exactly one of the two switches.
#define NUV_BINARY_OPERATOR_AFTER_TYPE_ARGUMENTS(name) case TokenKind::name:
#define NUV_STARTS_EXPRESSION_AFTER_TYPE_ARGUMENTS(name)
#include "nuv_parser/ts/type_argument_end_tokens.def"
#undef NUV_BINARY_OPERATOR_AFTER_TYPE_ARGUMENTS
#undef NUV_STARTS_EXPRESSION_AFTER_TYPE_ARGUMENTS
      return true;
    default:
      return false;
  }
}

// Tokens that begin an expression, so that `a < b > c` stays a comparison.
bool starts_expression_after_type_arguments(TokenKind kind) {
  switch (kind) {
#define NUV_BINARY_OPERATOR_AFTER_TYPE_ARGUMENTS(name)
#define NUV_STARTS_EXPRESSION_AFTER_TYPE_ARGUMENTS(name) case TokenKind::name:
#include "nuv_parser/ts/type_argument_end_tokens.def"
#undef NUV_BINARY_OPERATOR_AFTER_TYPE_ARGUMENTS
#undef NUV_STARTS_EXPRESSION_AFTER_TYPE_ARGUMENTS
      return true;
    default:
      return is_number_kind(kind);
  }
}

// Lists only the keyword types that are refused. Types such as `string`, `number` or a named
// reference fall to the default and pass, and literal types get their own error in
// parse_index_signature.
bool is_keyword_type_not_allowed_as_index(TSTypeKind kind) {
  switch (kind) {
    case TSTypeKind::TSBigIntKeyword:
    case TSTypeKind::TSBooleanKeyword:
    case TSTypeKind::TSIntrinsicKeyword:
    case TSTypeKind::TSNeverKeyword:
    case TSTypeKind::TSNullKeyword:
    case TSTypeKind::TSObjectKeyword:
    case TSTypeKind::TSThisType:
    case TSTypeKind::TSUndefinedKeyword:
    case TSTypeKind::TSUnknownKeyword:
    case TSTypeKind::TSVoidKeyword:
      return true;
    default:
      return false;
  }
}

// Serves as the set of allowed modifiers for type members, and inverted in parse_method_signature
// as the set that allows everything but `readonly`.
constexpr ModifierFlags kReadonlyOnly = modifier_bit(ModifierKind::Readonly);

}  // namespace

// ---- Type parameters -------------------------------------------------------

TSTypeParameterDeclaration* ParserImpl::parse_type_parameter_list(bool allow_variance,
                                                                 bool* trailing_comma) {
  // Cleared before the early return, so a caller that passes the pointer reads a defined value
  // even when no list follows. A null result means that there was no `<` to read, or that the
  // source is not TypeScript.
  if (trailing_comma) *trailing_comma = false;
  if (!is_ts || token.kind != TokenKind::LAngle) return nullptr;
  const uint32_t start = token.start;
  const Span opening = token.span();
  bump();
  TSTypeParameterDeclaration* node = make<TSTypeParameterDeclaration>();
  node->params = new_vec<TSTypeParameter>();
  while (!at_list_end(token, TokenKind::RAngle) && !has_fatal()) {
    node->params.push(parse_type_parameter(allow_variance));
    if (token.kind == TokenKind::RAngle) break;
    if (token.kind != TokenKind::Comma) {
      report_expected_separator_or_closing(TokenKind::RAngle, opening);
      break;
    }
    bump();
    // Only a `>` directly after a comma sets the flag: `<T,>` gives one parameter and true, `<T>`
    // leaves the loop at the test above with false.
    if (token.kind == TokenKind::RAngle) {
      if (trailing_comma) *trailing_comma = true;
      break;
    }
  }
  expect(TokenKind::RAngle);
  node->span = span_from(start);
  // `<>` still produces a node with no parameters. The error covers both brackets, which is why
  // the span is set first.
  if (node->params.empty()) error_at(DeferredErrorKind::EmptyTypeParameterList, node->span);
  return node;
}

TSTypeParameter ParserImpl::parse_type_parameter(bool allow_variance) {
  const uint32_t start = token.start;
  const Modifiers modifiers = parse_modifiers(/*allow_const=*/true, /*static_block_position=*/false);
  // `const` is accepted on any type parameter, `in` and `out` only where the caller allows
  // variance. The flags stored on the node below come from what was written, so a modifier that
  // was reported as misplaced is recorded all the same.
  ModifierFlags allowed = modifier_bit(ModifierKind::Const);
  if (allow_variance) allowed |= modifier_bit(ModifierKind::In) | modifier_bit(ModifierKind::Out);
  report_type_parameter_modifier(modifiers, allowed, /*help=*/true);
  TSTypeParameter parameter;
  parameter.name = parse_binding_identifier();
  check_reserved_type_name(parameter.name, "Type parameter");
  // The constraint comes before the default, as in `T extends A = B`. Either may be missing, and
  // its field then stays as constructed.
  if (token.kind == TokenKind::Extends) {
    bump();
    parameter.constraint = parse_ts_type();
  }
  if (token.kind == TokenKind::Eq) {
    bump();
    parameter.default_ = parse_ts_type();
  }
  parameter.in = modifiers.contains(ModifierKind::In);
  parameter.out = modifiers.contains(ModifierKind::Out);
  parameter.const_ = modifiers.contains(ModifierKind::Const);
  parameter.span = span_from(start);
  return parameter;
}

// Shared by type parameter lists and `infer` declarations. The offending name and the label are
// both handed to the error as texts.
void ParserImpl::check_reserved_type_name(const BindingIdentifier& name, std::string_view label) {
  if (!is_reserved_type_name(name.name.as_str())) return;
  push_error(DeferredParseError::with_texts(DeferredErrorKind::ReservedDeclarationName, name.span,
                                            name.name.as_str(), label));
}

// ---- Type arguments --------------------------------------------------------

ArenaVec<TSType> ParserImpl::parse_type_argument_items(Span opening) {
  // Expects `<` to be consumed already and leaves the closing `>` to the caller, because the
  // speculative caller must look at what follows `>` before accepting it. An empty list is
  // returned without an error; the callers report it.
  ArenaVec<TSType> items = new_vec<TSType>();
  if (at_list_end(token, TokenKind::RAngle) || has_fatal()) return items;
  items.push(parse_ts_type());
  while (!at_list_end(token, TokenKind::RAngle) && !has_fatal()) {
    if (token.kind != TokenKind::Comma) {
      report_expected_separator_or_closing(TokenKind::RAngle, opening);
      break;
    }
    bump();
    if (at_list_end(token, TokenKind::RAngle)) break;  // a trailing comma, or the end
    items.push(parse_ts_type());
  }
  return items;
}

TSTypeParameterInstantiation* ParserImpl::parse_type_argument_list() {
  const uint32_t start = token.start;
  const Span opening = token.span();
  // While a speculative trial runs, the start offset of each nested list is kept on a stack. A
  // list that ends normally takes itself off again, so after a fatal error the stack holds the
  // lists that were open at that point.
  const bool tracked = type_argument_trials != 0;
  if (tracked) open_type_argument_lists.push_back(start);
  expect(TokenKind::LAngle);
  TSTypeParameterInstantiation* node = make<TSTypeParameterInstantiation>();
  node->params = parse_type_argument_items(opening);
  // A list that a fatal error ended stays open for the trial to judge.
  if (tracked && fatal.is_empty()) open_type_argument_lists.pop_back();
  expect(TokenKind::RAngle);
  node->span = span_from(start);
  if (node->params.empty()) error_at(DeferredErrorKind::EmptyTypeArgumentList, node->span);
  return node;
}

TSTypeParameterInstantiation* ParserImpl::parse_ts_type_arguments() {
  // The rescan makes a single `<` the current token, so that a list can open even where the lexer
  // read a longer operator. Null means that no type arguments start here.
  if (has_fatal() || !lexer.rescan_left_angle(token)) return nullptr;
  TSTypeParameterInstantiation* node = parse_type_argument_list();
  // In JavaScript the list is parsed in full before it is refused, so the error spans all of it
  // and the parser continues behind the closing `>`.
  if (!is_ts) error_at(DeferredErrorKind::TypeArgumentsInJavaScript, node->span);
  return node;
}

TSTypeParameterInstantiation* ParserImpl::try_parse_ts_type_arguments_in_expression() {
  if (token.kind != TokenKind::LAngle && token.kind != TokenKind::ShiftLeft) return nullptr;
  // The key joins the offset with the context flags, since the same `<` may be judged differently
  // in another context. Known failures are answered before the cost of a checkpoint is paid.
  const uint64_t key = speculation_key(token.start, ctx);
  if (not_type_arguments_memo.contains(key)) return nullptr;
  // From here every way out must use up the checkpoint once: rewind puts the parser back on `<` so
  // that it can be read as an operator, discard keeps the progress made.
  ParserCheckpoint cp = checkpoint();
  if (!lexer.rescan_left_angle(token)) {
    rewind(std::move(cp));
    return nullptr;
  }
  const uint32_t start = token.start;
  const Span opening = token.span();
  bump();
  // Trials can nest, so the stack height is remembered and only entries above it belong to this
  // trial. This trial's own `<` is not on the stack; it is remembered through `key`.
  const size_t open_before = open_type_argument_lists.size();
  ++type_argument_trials;
  const ArenaVec<TSType> params = parse_type_argument_items(opening);
  --type_argument_trials;
  // If the list could still close, the nesting error is real: the checkpoint is dropped without
  // rewinding, so the error remains. If it cannot close, control runs on to the rewind below,
  // which returns to the comparison reading.
  if (nesting_error_pending() && !trial_cannot_close(open_before)) {
    open_type_argument_lists.resize(open_before);
    discard(std::move(cp));
    return nullptr;
  }
  if (!fatal.is_empty()) {
    // Every list still open where the trial failed is read alike when tried
    // on its own, and fails at the same token: it is decided here, so that
    // a chain is not parsed again from each of its `<`.
    if (!nesting_error_pending()) {
      for (size_t i = open_before; i < open_type_argument_lists.size(); ++i) {
        not_type_arguments_memo.insert(speculation_key(open_type_argument_lists[i], ctx));
      }
    }
    open_type_argument_lists.resize(open_before);
  }
  // A missing `>` is enough to fail the trial, even without a fatal error. The key is recorded
  // after the rewind, so that a later attempt at this `<` returns at once.
  if (!fatal.is_empty() || token.kind != TokenKind::RAngle) {
    rewind(std::move(cp));
    not_type_arguments_memo.insert(key);
    return nullptr;
  }
  // The lexer hands `>` over alone. Read as an operator, `>=` makes the
  // whole a comparison, `>>=` and `>>>=` leave no `>` to close the list;
  // of `>>` and `>>>` the first `>` closes it and the rest stays in the
  // source.
  const std::string_view after = source.substr(token.end);
  const size_t angles = after.find_first_not_of('>');
  // `run` counts the `>` that directly follow the closing one. For `a<b>=c` the rest is `=c`, run
  // is 0 and the trial fails; for `>>>=` the rest is `>>=`, run is 2 and it fails too. If the
  // source ends in `>`, run equals the size of the rest, and the first test below keeps the index
  // in range.
  const size_t run = angles == std::string_view::npos ? after.size() : angles;
  if (run < after.size() && run <= 2 && after[run] == '=') {
    rewind(std::move(cp));
    not_type_arguments_memo.insert(key);
    return nullptr;
  }
  // The token after `>` has to be current before the next check, which decides from that token
  // whether this was an instantiation or a comparison.
  bump();  // >
  if (!type_arguments_end_expression_here()) {
    rewind(std::move(cp));
    not_type_arguments_memo.insert(key);
    return nullptr;
  }
  TSTypeParameterInstantiation* node = make<TSTypeParameterInstantiation>();
  node->params = params;
  node->span = span_from(start);
  // `f<>()` passes the trial, because an empty list followed by `>` and `(` looks like type
  // arguments. It is reported here as an empty list instead of being read as a comparison.
  if (node->params.empty()) error_at(DeferredErrorKind::EmptyTypeArgumentList, node->span);
  discard(std::move(cp));
  return node;
}

bool ParserImpl::trial_cannot_close(size_t open_before) {
  // A flat chain `a < b < c < ...` reads, on trial, as type arguments nested
  // once per `<`, and so may run out of the nesting budget although no list
  // of it can ever close. Each open list needs a `>` of its own and of every
  // list inside it, all after the point where the budget ran out: the lists
  // that more `>` bytes than remain would need are no type arguments.
  // Otherwise the depth is genuine and its error stands.
  const size_t inner = open_type_argument_lists.size() - open_before;
  // The start of the pending error marks where the budget ran out; only `>` bytes from there on
  // can still close the open lists.
  const uint32_t at = fatal.error.span().start;
  const uint64_t closers = angle_closers_from(at);
  // All nested lists plus the trial's own need inner + 1 closers. With 5 nested lists and 6
  // closers left the depth is possible and the error stands; with 5 closers the trial's own list
  // is already out of reach.
  if (closers > inner) return false;
  // The outermost lists need the most closers, so they are ruled out first. With 5 nested lists
  // and 2 closers, entries 0 to 2 need 5, 4 and 3 and are recorded; entries 3 and 4 need 2 and 1
  // and stay undecided. The test above keeps the subtraction from going below zero.
  for (size_t i = 0; i < inner - closers; ++i) {
    not_type_arguments_memo.insert(
        speculation_key(open_type_argument_lists[open_before + i], ctx));
  }
  return true;
}

uint64_t ParserImpl::angle_closers_from(uint32_t offset) {
  // The counted prefix moves forward with the chain; a query behind it
  // counts again from the start.
  if (offset < closers_counted_to) {
    closers_counted_to = 0;
    closers_before = 0;
  }
  // The largest value marks a total that has not been counted yet; the whole source is scanned for
  // it once, on the first query.
  if (closers_total == UINT64_MAX) {
    closers_total = uint64_t(std::count(source.begin(), source.end(), '>'));
  }
  const size_t end = std::min<size_t>(offset, source.size());
  // closers_before holds the number of `>` in front of closers_counted_to, and both must move
  // together. For `a<b>c>d` the total is 2: a query at offset 4 counts one and returns 1, a
  // following query at 6 scans only offsets 4 and 5 and returns 0.
  closers_before += uint64_t(
      std::count(source.begin() + closers_counted_to, source.begin() + end, '>'));
  closers_counted_to = uint32_t(end);
  return closers_total - closers_before;
}

bool ParserImpl::type_arguments_end_expression_here() {
  // Called with the token after `>` as the current one. The order of the tests matters: the
  // earlier ones settle tokens that the later, broader ones would judge differently.
  const TokenKind kind = token.kind;
  switch (kind) {
    // These are refused even on a new line, since this switch runs before the line break test: `a
    // < b > +c` remains a comparison chain.
    case TokenKind::LAngle:
    case TokenKind::RAngle:
    case TokenKind::Plus:
    case TokenKind::Minus:
      return false;
    // A call or a tagged template directly after the list is the clearest sign of an
    // instantiation, as in `f<T>(x)`.
    case TokenKind::LParen:
    case TokenKind::NoSubstitutionTemplate:
    case TokenKind::TemplateHead:
      return true;
    default:
      break;
  }
  if (token.is_on_new_line) return true;
  // `in` counts as an operator only where the context permits it. There the text is read as a
  // comparison; elsewhere `in` goes on to the tests below.
  if (kind == TokenKind::In && has(ctx, ParserContext::In)) return false;
  if (is_binary_operator_after_type_arguments(kind)) return true;
  if (starts_expression_after_type_arguments(kind)) return false;
  // `import.`, `import<` and `import(` begin an expression, which makes the text before them a
  // comparison. Any other `import` cannot be an operand, so the type arguments stand.
  if (kind == TokenKind::Import) {
    const TokenKind next = peek_token().kind;
    if (next == TokenKind::Dot || next == TokenKind::LAngle || next == TokenKind::LParen) {
      return false;
    }
    return true;
  }
  if (is_contextual_keyword(kind) && kind != TokenKind::Yield) return true;
  // A plain identifier is an operand, so `a < b > c` is refused here. Whatever else is left, such
  // as `)` or `;`, cannot continue a comparison and accepts the list.
  return kind != TokenKind::Ident;
}

// ---- Type members ----------------------------------------------------------

ArenaVec<TSSignature> ParserImpl::parse_type_member_list() {
  const Span opening = token.span();
  expect(TokenKind::LCurly);
  ArenaVec<TSSignature> members = new_vec<TSSignature>();
  // The loop ends only if each member consumes input or leaves a fatal error behind, so keep that
  // true for new member forms.
  while (!at_list_end(token, TokenKind::RCurly) && !has_fatal()) {
    members.push(parse_type_member());
  }
  expect_closing(TokenKind::RCurly, opening);
  return members;
}

TSSignature ParserImpl::parse_type_member() {
  const uint32_t start = token.start;
  // `new` opens a construct signature only before `<` or `(`. In `new: string` it is an ordinary
  // property name and is read further down.
  if (token.kind == TokenKind::New) {
    const TokenKind next = peek_token().kind;
    if (next == TokenKind::LAngle || next == TokenKind::LParen) {
      return parse_call_or_construct_signature(/*construct=*/true);
    }
  }
  if (token.kind == TokenKind::LAngle || token.kind == TokenKind::LParen) {
    return parse_call_or_construct_signature(/*construct=*/false);
  }
  // Modifiers have to be consumed before the index signature test, because `readonly [k: string]:
  // T` shows its bracket only after them.
  const Modifiers modifiers = parse_modifiers_of_member();
  if (is_index_signature_start()) {
    report_disallowed_modifiers(DeferredErrorKind::IndexSignatureModifier, modifiers,
                                kReadonlyOnly, /*help=*/true);
    return TSSignature::from_index_signature(parse_index_signature(start, modifiers));
  }
  report_disallowed_modifiers(DeferredErrorKind::TypeMemberModifier, modifiers, kReadonlyOnly,
                              /*help=*/true);
  // `get` and `set` are also valid names. When the word is not followed by something it can
  // modify, it is left in place and parse_property_name reads it.
  if ((token.kind == TokenKind::Get || token.kind == TokenKind::Set) && modifier_can_follow()) {
    const TSMethodSignatureKind kind =
        token.kind == TokenKind::Get ? TSMethodSignatureKind::Get : TSMethodSignatureKind::Set;
    bump();
    return parse_accessor_signature(start, kind);
  }
  const ParsedPropertyKey key = parse_property_name();
  // The `?` is taken before the member's kind is known, since both `m?(): void` and `p?: T` allow
  // it. The `<` or `(` after it then picks the method.
  const bool optional = eat(TokenKind::Question);
  if (token.kind == TokenKind::LAngle || token.kind == TokenKind::LParen) {
    return parse_method_signature(start, key, optional, modifiers);
  }
  TSPropertySignature* node = make<TSPropertySignature>();
  node->key = key.key;
  node->computed = key.computed;
  node->optional = optional;
  node->readonly = modifiers.contains(ModifierKind::Readonly);
  if (is_ts && token.kind == TokenKind::Colon) node->type_annotation = parse_ts_type_annotation();
  parse_type_member_separator();
  node->span = span_from(start);
  return TSSignature::from_property_signature(node);
}

TSSignature ParserImpl::parse_method_signature(uint32_t start, ParsedPropertyKey key,
                                               bool optional, const Modifiers& modifiers) {
  // The caller has already reported everything except `readonly`. The inverted mask allows exactly
  // those and reports only `readonly`, so no modifier is reported twice.
  report_disallowed_modifiers(DeferredErrorKind::ReadonlyModifierPlacement, modifiers,
                              ModifierFlags(~kReadonlyOnly), /*help=*/false);
  TSMethodSignature* node = make<TSMethodSignature>();
  node->key = key.key;
  node->computed = key.computed;
  node->optional = optional;
  node->kind = TSMethodSignatureKind::Method;
  node->type_parameters = parse_type_parameter_list();
  const ParsedParameters params =
      parse_formal_parameters(FunctionContext::Expression, FormalParameterKind::Signature);
  node->this_param = params.this_param;
  node->params = params.params;
  if (token.kind == TokenKind::Colon) node->return_type = parse_ts_return_type_annotation();
  parse_type_member_separator();
  node->span = span_from(start);
  return TSSignature::from_method_signature(node);
}

TSSignature ParserImpl::parse_call_or_construct_signature(bool construct) {
  // No modifiers can precede this form, as parse_type_member branches here before it reads any, so
  // the member starts at the current token.
  const uint32_t start = token.start;
  if (construct) expect(TokenKind::New);
  TSTypeParameterDeclaration* type_parameters = parse_type_parameter_list();
  const ParsedParameters params =
      parse_formal_parameters(FunctionContext::Expression, FormalParameterKind::Signature);
  // A construct signature has no slot for `this`: the parameter is reported and left out of the
  // node, while a call signature stores it.
  if (construct && params.this_param) {
    error_at(DeferredErrorKind::ConstructorThisParameter, params.this_param->span);
  }
  TSTypeAnnotation* return_type = nullptr;
  if (token.kind == TokenKind::Colon) return_type = parse_ts_return_type_annotation();
  parse_type_member_separator();
  if (construct) {
    TSConstructSignatureDeclaration* node = make<TSConstructSignatureDeclaration>();
    node->type_parameters = type_parameters;
    node->params = params.params;
    node->return_type = return_type;
    node->span = span_from(start);
    return TSSignature::from_construct_signature_declaration(node);
  }
  TSCallSignatureDeclaration* node = make<TSCallSignatureDeclaration>();
  node->type_parameters = type_parameters;
  node->this_param = params.this_param;
  node->params = params.params;
  node->return_type = return_type;
  node->span = span_from(start);
  return TSSignature::from_call_signature_declaration(node);
}

void ParserImpl::parse_type_member_separator() {
  // Members may be separated by a comma; without one, the rule for the end of a statement applies.
  if (eat(TokenKind::Comma)) return;
  consume_semicolon();
}

// ---- Index signatures ------------------------------------------------------

bool ParserImpl::is_index_signature_start() {
  if (token.kind != TokenKind::LBrack) return false;
  // After this point the answer is computed on consumed tokens and the rewind at the end returns
  // to `[`, whatever the outcome.
  ParserCheckpoint cp = checkpoint();
  bump();  // [
  // `[k: string]` reaches the colon and is an index signature; `[k]` and `[a.b]` reach other
  // tokens and are computed names. `decided` marks the forms settled before the token after the
  // name matters.
  bool yes = false;
  bool decided = false;
  if (token.kind == TokenKind::Dot3) {
    yes = true;
    decided = true;
  } else if (is_modifier_keyword(token.kind) && (is_ts || token.kind != TokenKind::Async)) {
    // JavaScript has no index signatures with modifiers, and there `[async p => b]`
    // is a computed key holding an async arrow.
    bump();
    // Two words in a row, as in `[public x`, settle it. Otherwise the modifier word is itself the
    // name, and `[readonly: string]` is judged by its colon below.
    if (is_identifier_like_token(token.kind)) {
      yes = true;
      decided = true;
    }
  } else if (is_identifier_like_token(token.kind)) {
    bump();
  } else {
    decided = true;
  }
  if (!decided) {
    switch (token.kind) {
      case TokenKind::Colon:
      case TokenKind::Comma:
        yes = true;
        break;
      // Tells `[k?: string]` from a conditional expression in a computed key: in `[a ? b : c]` the
      // token after `?` is neither a colon, a comma nor a closing bracket.
      case TokenKind::Question:
        bump();
        yes = token.kind == TokenKind::Colon || token.kind == TokenKind::Comma ||
              token.kind == TokenKind::RBrack;
        break;
      default:
        break;
    }
  }
  rewind(std::move(cp));
  return yes;
}

TSIndexSignature* ParserImpl::parse_index_signature(uint32_t start, const Modifiers& modifiers,
                                                    bool class_member) {
  const Span opening = token.span();
  expect(TokenKind::LBrack);
  TSIndexSignature* node = make<TSIndexSignature>();
  uint32_t count = 0;
  if (!at_list_end(token, TokenKind::RBrack) && !has_fatal()) {
    node->parameter = parse_index_signature_parameter();
    count = 1;
    // Only `]` ends this loop normally. The end of the source fails the comma test inside instead
    // and is reported together with the opening bracket.
    while (token.kind != TokenKind::RBrack && !has_fatal()) {
      if (token.kind != TokenKind::Comma) {
        report_expected_separator_or_closing(TokenKind::RBrack, opening);
        break;
      }
      const Span comma = token.span();
      bump();
      if (token.kind == TokenKind::RBrack) {
        error_at(DeferredErrorKind::TrailingCommaNotAllowed, comma, "Index signature declarations");
        break;
      }
      // Only the first parameter is kept: a signature has exactly one.
      parse_index_signature_parameter();
      ++count;
    }
  }
  expect(TokenKind::RBrack);
  if (count == 1) {
    const TSType key_type = node->parameter.type_annotation->type_annotation;
    // The key type is checked only when there is one parameter. `[k: boolean]: T` marks the whole
    // parameter, `[k: "a"]: T` only the literal type.
    if (is_keyword_type_not_allowed_as_index(key_type.kind())) {
      error_at(DeferredErrorKind::IndexSignatureParameterType, node->parameter.span);
    } else if (key_type.kind() == TSTypeKind::TSLiteralType) {
      error_at(DeferredErrorKind::IndexSignatureLiteralParameterType, key_type.span());
    }
  } else {
    // `[]: T` gets a placeholder parameter so that the node still carries one, and the count error
    // then covers the text from the member's start.
    if (count == 0) node->parameter = dummy<TSIndexSignatureName>(allocator);
    error_at(DeferredErrorKind::IndexSignatureParameterCount, span_from(start));
  }
  // Without a type the signature is given up: this error is fatal, and a placeholder node is
  // returned so that callers have something to store.
  if (!is_ts || token.kind != TokenKind::Colon) {
    fatal_at(DeferredErrorKind::IndexSignatureWithoutType, span_from(start));
    return alloc(dummy<TSIndexSignature>(allocator));
  }
  node->type_annotation = parse_ts_type_annotation();
  if (class_member) {
    consume_semicolon();
  } else {
    parse_type_member_separator();
  }
  node->readonly = modifiers.contains(ModifierKind::Readonly);
  node->static_ = modifiers.contains(ModifierKind::Static);
  node->span = span_from(start);
  return node;
}

TSIndexSignatureName ParserImpl::parse_index_signature_parameter() {
  const uint32_t start = token.start;
  // Checked against the context before it is consumed, because the name is then read as a plain
  // identifier name.
  check_identifier_reference(token.kind, ctx, token.span(), /*at_token=*/true);
  const IdentifierName name = parse_identifier_name();
  // `[k?: string]: T` is reported, but the `?` is skipped so that the type behind it is still
  // read.
  if (token.kind == TokenKind::Question) {
    error_at(DeferredErrorKind::OptionalIndexSignatureParameter, token.span());
    bump();
  }
  if (!is_ts || token.kind != TokenKind::Colon) {
    unexpected_token();
    return dummy<TSIndexSignatureName>(allocator);
  }
  TSIndexSignatureName parameter;
  parameter.name = name.name;
  parameter.type_annotation = parse_ts_type_annotation();
  parameter.span = span_from(start);
  return parameter;
}

// ---- Accessor signatures ---------------------------------------------------

TSSignature ParserImpl::parse_accessor_signature(uint32_t start, TSMethodSignatureKind kind) {
  // `get` or `set` is already consumed, so the member's start is passed in. No `?` is looked for
  // after the name, hence the fixed `optional` below.
  const ParsedPropertyKey key = parse_property_name();
  const ParsedParameters params =
      parse_formal_parameters(FunctionContext::Expression, FormalParameterKind::Signature);
  TSTypeAnnotation* return_type = nullptr;
  if (token.kind == TokenKind::Colon) return_type = parse_ts_return_type_annotation();
  parse_type_member_separator();

  const FormalParameters& list = *params.params;
  // A rest parameter counts, `this` does not. `set x(a, ...r)` gives 2 and a count error; `set
  // x(...r)` gives 1 and only the rest error, with an empty item list, which is why the items are
  // tested before the first is read.
  const uint32_t count = list.items.len() + (list.rest ? 1 : 0);
  if (params.this_param) {
    error_at(DeferredErrorKind::AccessorThisParameter, params.this_param->span);
  }
  if (kind == TSMethodSignatureKind::Set) {
    if (return_type) error_at(DeferredErrorKind::SetterReturnType, return_type->span);
    if (list.rest) error_at(DeferredErrorKind::SetterRestParameter, list.rest->span);
    if (count == 1) {
      if (!list.items.empty() && list.items[0].optional) {
        error_at(DeferredErrorKind::SetterOptionalParameter, list.items[0].span);
      }
    } else {
      push_error(DeferredParseError::at(DeferredErrorKind::SetterParameterCount, list.span)
                     .and_value(count));
    }
  } else if (count != 0) {
    error_at(DeferredErrorKind::GetterParameters, list.span);
  }

  TSMethodSignature* node = make<TSMethodSignature>();
  node->key = key.key;
  node->computed = key.computed;
  node->optional = false;
  node->kind = kind;
  node->this_param = params.this_param;
  node->params = params.params;
  node->return_type = return_type;
  node->span = span_from(start);
  return TSSignature::from_method_signature(node);
}

}  // namespace nuv::parser
