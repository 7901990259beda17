// The parser state and the grammar's operations on it.
//
// One `ParserImpl` parses one source. The grammar is recursive descent over
// the lexer's tokens; it is split by role into the files named at each
// group of members below. Everything moves through the cursor operations
// (advance, expect, automatic semicolons, lookahead, checkpoints), problems
// are recorded as `DeferredParseError`s and become diagnostics only at the
// end, and nodes are built in the arena.
//
// Errors are either recorded (appended; parsing goes on) or fatal. The first
// fatal error is kept in a slot of its own and moves the lexer to the end of
// the source, so every later token is `Eof`, loops stop and each production
// returns a placeholder; the parser entry then empties the program.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "nuv_allocator/arena/allocator.h"
#include "nuv_allocator/nesting/nesting_budget.h"
#include "nuv_allocator/vec/arena_vec.h"
#include "nuv_ast/ast/ast.h"
#include "nuv_parser/cursor/parser_context.h"
#include "nuv_parser/error_handler/deferred_parse_error.h"
#include "nuv_parser/lexer/lexer.h"
#include "nuv_parser/modifiers/modifier_kind.h"
#include "nuv_parser/module_record/module_record.h"
#include "nuv_parser/parser/parser.h"
#include "nuv_str/hash/fast_hash.h"

namespace nuv::parser {

// The grammar follows the one nesting policy (nuv_allocator/nesting): one
// level is one entry into a recursive production (an assignment expression,
// a binary or unary operand, a statement, a function, a parameter, a pattern
// ...): a parenthesized expression costs three, a nested callback eight. A
// trial parse that may be read again counts `kTrialLevels`, so that nested
// trials, whose work grows with the square of their depth, stay bounded.
// Past the budget the parse stops with "nesting too deep"; deep parses
// continue on fresh stack segments.

inline constexpr uint32_t kTrialLevels = 12;

// Where `parse_statement` stands: a list position (0 to 2) or the single
// statement of another construct (3 to 8). A namespace body's list is told
// apart because TypeScript's `import` and `export` belong there as at the
// top level.
enum class StatementContext : uint8_t {
  TopLevelStatementList = 0,
  StatementList = 1,
  NamespaceStatementList = 2,
  IfBranch = 3,
  LabelBody = 4,
  DoBody = 5,
  WhileBody = 6,
  WithBody = 7,
  ForBody = 8,
};

constexpr bool is_single_statement_position(StatementContext context) {
  return uint8_t(context) > 2;
}

// Where an `import` or `export` statement may stand: the program's list and,
// in TypeScript, a namespace body's.
constexpr bool is_module_item_position(StatementContext context) {
  return context == StatementContext::TopLevelStatementList ||
         context == StatementContext::NamespaceStatementList;
}

// The caller of `parse_function` and `parse_formal_parameters`: it decides
// parameter properties, parameter decorators and the function type.
enum class FunctionContext : uint8_t {
  ClassConstructor = 0,
  ClassMethod = 1,
  ObjectMethod = 2,
  Declaration = 3,
  Expression = 4,
  DeclarationForm = 5,
  AmbientDeclarationForm = 6,
};

// A saved position. The first-fatal-error slot moves into it while it is
// alive, so that a fatal error of a speculative parse is visible.
struct ParserCheckpoint {
  LexerCheckpoint lexer;
  Token token;
  uint32_t prev_token_end = 0;
  uint32_t errors_len = 0;
  FatalErrorSlot fatal;
};

// A top-level statement of an unambiguous source that used `await` as an
// identifier: where it starts, and which records its first parse made in
// each list (lexer errors, lexer module-only errors, parser errors,
// script-only errors), so that a second parse as module code replaces just
// those.
struct ReparseCheckpoint {
  uint32_t statement_index = 0;
  LexerCheckpoint lexer;
  Token token;
  uint32_t prev_token_end = 0;
  std::array<uint32_t, 4> records_start{};
  std::array<uint32_t, 4> records_end{};
};

// A `{ a = 1 }` shorthand property whose object literal has not become a
// pattern (yet).
struct CoverInitializedName {
  Span span;
  ast::Expression initializer;
};

// The head of an arrow function, parsed before its body.
struct ArrowHead {
  uint32_t start = 0;
  bool is_async = false;
  ast::TSTypeParameterDeclaration* type_parameters = nullptr;
  ast::TSThisParameter* this_param = nullptr;
  ast::FormalParameters* params = nullptr;
  ast::TSTypeAnnotation* return_type = nullptr;
};

// A parameter list with the `this` parameter held apart.
struct ParsedParameters {
  ast::TSThisParameter* this_param = nullptr;
  ast::FormalParameters* params = nullptr;
};

// A property key and whether it was written in brackets.
struct ParsedPropertyKey {
  ast::PropertyKey key;
  bool computed = false;
};

// The directive prologue and the statements of a list.
struct StatementList {
  ArenaVec<ast::Directive> directives;
  ArenaVec<ast::Statement> statements;
};

class ParserImpl {
 public:
  ParserImpl(Allocator& allocator, std::string_view source, SourceType source_type,
             ParseOptions options);
  ParserImpl(const ParserImpl&) = delete;
  ParserImpl& operator=(const ParserImpl&) = delete;

  // The whole parse (parser/parse_source.cpp). `program_text` is the
  // caller's text, which the program carries even when `source_too_long`
  // made the lexer read a stand-in.
  ParserReturn parse(std::string_view program_text, bool source_too_long);

  // ---- Cursor (cursor/cursor.cpp) ----------------------------------------

  TokenKind cur_kind() const { return token.kind; }
  bool at(TokenKind kind) const { return token.kind == kind; }
  Span cur_span() const { return token.span(); }
  // Consumes the current token as `kind`: a keyword kind checks that the
  // token was written without escapes (EscapedKeyword, not fatal).
  // Inline: every token of the source passes through here.
  void advance(TokenKind kind) {
    if (token.escaped && is_keyword_kind(kind)) [[unlikely]] {
      report_escaped_keyword();
    }
    prev_token_end = token.end;
    token = lexer.read_token();
  }
  [[gnu::cold]] void report_escaped_keyword();
  // Consumes the current token as what it is.
  void bump() { advance(token.kind); }
  bool eat(TokenKind kind) {
    if (token.kind != kind) return false;
    advance(kind);
    return true;
  }
  // Demands `kind` (fatal ExpectedToken otherwise), then consumes the current
  // token in either case.
  void expect(TokenKind kind) {
    if (token.kind != kind) [[unlikely]] {
      report_expected_token(kind);
    }
    advance(kind);
  }
  [[gnu::cold]] void report_expected_token(TokenKind kind);
  // As `expect`, with the fatal ExpectedClosing that also labels the opening token.
  void expect_closing(TokenKind closing, Span opening);
  // The fatal ExpectedSeparatorOrClosing of a list: "," or `closing` expected at the current
  // token, the opening token labelled.
  void report_expected_separator_or_closing(TokenKind closing, Span opening);
  // Automatic semicolon insertion: `;` is consumed; `}`, the end and a token
  // after a line break are accepted; anything else is fatal
  // AutoSemicolonInsertion.
  void consume_semicolon();
  // The token after the current one; nothing changes.
  Token peek_token() { return lexer.peek_token(); }
  // The token two places ahead; nothing changes.
  Token peek_second_token();

  ParserCheckpoint checkpoint();
  // Also copies the lexer's error list (the arrow-function trial parse).
  ParserCheckpoint checkpoint_with_error_copy();
  void rewind(ParserCheckpoint&& checkpoint);
  // Keeps what was parsed since the checkpoint. A fatal error that was
  // pending when it was taken stays the first one.
  void discard(ParserCheckpoint&& checkpoint);

  // Re-reads a `>` in operator position as the longest operator it starts.
  // Inline: the binary-operator loop asks at every token it looks at.
  void rescan_right_angle() {
    if (token.kind == TokenKind::RAngle) [[unlikely]] {
      rescan_right_angle_slow();
    }
  }
  [[gnu::noinline]] void rescan_right_angle_slow();

  // Text and name of the current token (decoded when escaped).
  std::string_view token_text() const {
    // A word without escapes is its source slice; the rest ask the lexer.
    if (!token.escaped && (token.kind == TokenKind::Ident || is_keyword_kind(token.kind))) {
      return lexer.token_source_text(token);
    }
    return lexer.token_value_text(token);
  }
  Ident make_ident(std::string_view text) const {
    return options.hash_identifiers ? Ident(text) : Ident(text, 0);
  }

  // ---- Errors (cursor/errors.cpp) ----------------------------------------

  void push_error(DeferredParseError error) { errors.push_back(std::move(error)); }
  // The common shapes, out of line: a record is 72 bytes, and the grammar's
  // recursive frames should not each hold one.
  [[gnu::noinline]] void error_at(DeferredErrorKind kind, Span span);
  [[gnu::noinline]] void error_at(DeferredErrorKind kind, Span span, std::string_view text);
  [[gnu::noinline]] void fatal_at(DeferredErrorKind kind, Span span);
  [[gnu::noinline]] void fatal_at(DeferredErrorKind kind, Span span, std::string_view text);
  // A record that counts only if the source is a script: held apart while an
  // unambiguous source is undecided.
  void record_script_only_error(DeferredParseError error);
  // Keeps the first fatal error and ends the token stream; later ones are
  // dropped.
  void record_fatal_error(DeferredParseError error, bool from_lexer = false);
  // The fatal error that fits the current token: the lexer's own last error
  // at the end of the input, a merge-conflict marker, or "Unexpected token".
  void unexpected_token();
  // A fatal error is pending (also one held by a live checkpoint).
  bool has_fatal() const { return !fatal.is_empty() || stashed_fatal_count != 0; }
  // The seven bytes of a merge-conflict marker at the current token.
  std::optional<Span> find_conflict_marker() const;
  uint32_t error_count() const { return uint32_t(errors.size() + lexer.errors().size()); }

  // Bounds the recursion: one level per nested construct. Past the budget it
  // records the fatal nesting error and reports `exceeded`. When the stack
  // segment is nearly used, `again` re-enters the production on a fresh one.
  class NestingGuard {
   public:
    explicit NestingGuard(ParserImpl& parser, uint32_t levels = 1)
        : level_(parser.nesting, levels) {
      if (level_.refused()) [[unlikely]] parser.report_nesting_too_deep();
    }
    bool exceeded() const { return level_.refused(); }
    template <typename F>
    auto again(F&& fn) {
      return level_.again(std::forward<F>(fn));
    }

   private:
    NestingLevel level_;
  };
  bool stack_low() const { return nesting.stack_low(); }
  void report_nesting_too_deep();

  // ---- Nodes -------------------------------------------------------------

  template <typename T>
  T* alloc(const T& node) {
    return ast::alloc_node(allocator, node);
  }
  // A node in its default state, built in place: the grammar fills it
  // there, so no copy of it lives in the recursive frames.
  template <typename T>
  T* make() {
    constexpr size_t kAlign = alignof(T) < 8 ? 8 : alignof(T);
    return ::new (allocator.alloc_layout(sizeof(T), kAlign)) T();
  }
  template <typename T>
  ArenaVec<T> new_vec() {
    return ArenaVec<T>(allocator);
  }
  Span span_from(uint32_t start) const { return Span(start, prev_token_end); }
  ast::Expression dummy_expression() { return ast::dummy<ast::Expression>(allocator); }
  ast::Statement dummy_statement() { return ast::dummy<ast::Statement>(allocator); }

  // ---- Shared grammar helpers (js/grammar_helpers.cpp) -------------------

  // An assignment expression, continued into a sequence on `,`.
  ast::Expression parse_expression();
  ast::Expression parse_parenthesized_condition();
  ast::IdentifierName parse_identifier_name();
  ast::LabelIdentifier parse_label_identifier();
  // Span and name of the current token, consumed as `kind`.
  std::pair<Span, Ident> read_identifier_and_advance(TokenKind kind);
  ArenaVec<ast::Statement> parse_block_body();
  ast::BlockStatement* parse_block_statement();
  ast::CatchClause* parse_catch_clause();
  ArenaVec<ast::Decorator> parse_decorators();
  // Marks the call or `new` an annotation comment stands before.
  static bool mark_call_pure(ast::Expression expression);
  ast::Expression wrap_in_chain_expression(Span span, ast::Expression expression);
  ast::Expression jsx_disabled_error();
  // Call arguments up to, not including, `)`.
  ArenaVec<ast::Argument> parse_call_arguments(Span opening);
  // Marks a function or arrow that no-side-effects comments stand before.
  // Inline: the range is empty for all but a few expressions.
  void mark_no_side_effects(ast::Expression expression, CommentRange comments) {
    if (!comments.is_empty()) [[unlikely]] {
      mark_no_side_effects_slow(expression, comments);
    }
  }
  [[gnu::noinline]] void mark_no_side_effects_slow(ast::Expression expression,
                                                   CommentRange comments);

  // ---- Primary expressions (js/primary.cpp) ------------------------------

  ast::Expression parse_primary_expression();
  [[gnu::noinline]] ast::Expression parse_literal_expression();
  [[gnu::noinline]] ast::Expression parse_regexp_literal();
  [[gnu::noinline]] ast::TemplateLiteral parse_template_literal(bool tagged);
  [[gnu::noinline]] ast::Expression parse_untagged_template();
  [[gnu::noinline]] ast::TemplateElement parse_template_element(bool tagged);
  [[gnu::noinline]] void push_template_element(ArenaVec<ast::TemplateElement>& quasis, bool tagged);
  [[gnu::noinline]] ast::IdentifierReference* parse_identifier_reference();
  ast::BindingIdentifier parse_binding_identifier();
  // The `await` / `yield` checks of every identifier reader. `at_token`:
  // the identifier is still the current token (else it was just consumed).
  // Inline: only `await` and `yield` have anything to check.
  void check_identifier_reference(TokenKind kind, ParserContext context, Span span, bool at_token) {
    if (kind == TokenKind::Await || kind == TokenKind::Yield) [[unlikely]] {
      check_await_or_yield_reference(kind, context, span, at_token);
    }
  }
  [[gnu::noinline]] void check_await_or_yield_reference(TokenKind kind, ParserContext context,
                                                        Span span, bool at_token);
  ast::PrivateIdentifier parse_private_identifier();
  ast::Expression parse_parenthesized_expression();
  ast::Expression parse_array_expression();
  ast::Expression parse_object_expression();
  [[gnu::noinline]] ast::Expression parse_import_meta_or_call();
  ast::Expression parse_new_expression();
  [[gnu::noinline]] ast::Expression parse_v8_intrinsic_expression();
  [[gnu::noinline]] ast::Expression parse_super();
  [[gnu::noinline]] ast::Expression parse_function_expression(uint32_t start, bool is_async);
  [[gnu::noinline]] ast::Expression parse_decorated_class_expression();

  // ---- Operators (js/operators.cpp) --------------------------------------

  ast::Expression parse_assignment_expression(bool allow_return_type = true);
  [[gnu::noinline]] ast::Expression parse_yield_expression(bool allow_return_type);
  [[gnu::noinline]] ast::Expression parse_conditional_expression_rest(uint32_t start,
                                                                      ast::Expression test,
                                                                      bool allow_return_type);
  [[gnu::noinline]] void report_expected_conditional_colon(Span question);
  [[gnu::noinline]] void report_await_outside_async();
  ast::Expression parse_binary_expression(uint8_t min_precedence);
  // `#x in object`, at the private name.
  [[gnu::noinline]] ast::Expression parse_private_in_expression(uint32_t start,
                                                                uint8_t min_precedence);
  // `left as T` or `left satisfies T`, at the keyword.
  [[gnu::noinline]] ast::Expression parse_ts_as_or_satisfies(uint32_t start, ast::Expression left,
                                                             TokenKind kind);
  // The left operand of `**` may not be an unparenthesized unary operation.
  [[gnu::noinline]] void check_exponent_operand(ast::Expression left);
  ast::Expression parse_simple_unary_expression(uint32_t start);
  ast::Expression parse_await_expression(uint32_t start);
  ast::Expression parse_update_expression(uint32_t start);
  ast::Expression parse_sequence_expression(uint32_t start, ast::Expression first);
  [[gnu::noinline]] bool await_is_identifier_here();

  // ---- Arrow functions (js/arrow.cpp) ------------------------------------

  // At `(`, `async` or `<`: an arrow function, or none (nothing consumed).
  ast::Expression try_parse_parenthesized_arrow(bool allow_return_type);
  // The Maybe case: the head on trial, rewound when it is no arrow.
  [[gnu::noinline]] ast::Expression try_parse_arrow_on_trial(bool allow_return_type);
  // At `async`: `async x => ...`, or none (nothing consumed).
  ast::Expression try_parse_async_simple_arrow(bool allow_return_type);
  ArrowHead parse_arrow_function_head();
  ast::Expression parse_arrow_function_body(const ArrowHead& head, bool allow_return_type);
  ast::Expression parse_simple_arrow_function(uint32_t start, ast::IdentifierReference* param,
                                              bool is_async, bool allow_return_type);

  // ---- Member, call and new (js/member.cpp) ------------------------------

  ast::Expression parse_lhs_expression(uint32_t start);
  // Calls and `?.` links after the member tail, until neither follows.
  [[gnu::noinline]] ast::Expression parse_call_chain(uint32_t start, ast::Expression callee,
                                                     bool& optional_seen);
  // A chain with a `?.` in it becomes one `ChainExpression`.
  [[gnu::noinline]] ast::Expression finish_optional_chain(uint32_t start,
                                                          ast::Expression expression);
  [[gnu::noinline]] ast::Expression parse_tagged_template(
      uint32_t start, ast::Expression tag, ast::TSTypeParameterInstantiation* type_arguments,
      bool in_optional_chain);
  ast::Expression parse_member_expression_rest(uint32_t start, ast::Expression object,
                                               bool& optional_seen, bool allow_optional_chain);
  ast::Expression parse_static_member_expression(uint32_t start, ast::Expression object,
                                                 bool optional);

  // ---- Literal elements (js/literal_elements.cpp) ------------------------

  ast::ArrayExpressionElement parse_array_element();
  ast::ObjectPropertyKind parse_object_member();
  [[gnu::noinline]] ast::ObjectPropertyKind parse_object_member_with_modifiers(uint32_t start);
  // After the modifiers (none for a plain member) and a `*`: the key and the
  // value, a shorthand, or a method.
  ast::ObjectPropertyKind parse_object_member_rest(uint32_t start, const Modifiers* modifiers,
                                                   bool is_generator, std::optional<uint32_t> star);
  [[gnu::noinline]] ast::ObjectPropertyKind parse_object_method(uint32_t start,
                                                                ParsedPropertyKey key,
                                                                const Modifiers* modifiers,
                                                                bool is_generator,
                                                                std::optional<uint32_t> star);
  ast::ImportAttribute parse_import_attribute();
  ast::BindingRestElement* parse_rest_binding();
  ast::Expression parse_ts_type_assertion();
  [[gnu::noinline]] void record_trailing_comma(uint32_t literal_start, Span comma);
  [[gnu::noinline]] void record_cover_initialized_name(uint32_t key_start, Span span,
                                                       ast::Expression initializer);
  void check_getter_signature(const ast::Function& function);
  void check_setter_signature(const ast::Function& function);

  // ---- Cover grammar (js/cover_grammar.cpp) ------------------------------

  ast::SimpleAssignmentTarget expression_to_simple_assignment_target(ast::Expression expression);
  ast::AssignmentTarget expression_to_assignment_target(ast::Expression expression);
  ast::AssignmentTargetMaybeDefault expression_to_assignment_target_maybe_default(
      ast::Expression expression);
  ast::AssignmentTarget array_expression_to_assignment_target(ast::ArrayExpression* array);
  ast::AssignmentTarget object_expression_to_assignment_target(ast::ObjectExpression* object);

  // ---- Functions (js/function.cpp) ---------------------------------------

  ast::Statement parse_function_declaration(uint32_t start, bool is_async,
                                            StatementContext context);
  std::optional<ast::BindingIdentifier> parse_function_name(FunctionContext context, bool is_async,
                                                            bool is_generator);
  ast::Function* parse_function(uint32_t start, std::optional<ast::BindingIdentifier> id,
                                bool is_async, bool is_generator,
                                std::optional<uint32_t> star_position, FunctionContext context,
                                ast::FormalParameterKind parameter_kind,
                                const Modifiers& modifiers);
  ParsedParameters parse_formal_parameters(FunctionContext context,
                                           ast::FormalParameterKind parameter_kind);
  [[gnu::noinline]] ast::TSThisParameter* parse_ts_this_parameter();
  [[gnu::noinline]] ast::FormalParameterRest* parse_rest_parameter(
      uint32_t param_start, ArenaVec<ast::Decorator> decorators, FunctionContext context);
  [[gnu::noinline]] ast::FormalParameter parse_formal_parameter(uint32_t param_start,
                                                                ArenaVec<ast::Decorator> decorators,
                                                                FunctionContext context,
                                                                bool& seen_optional);
  void report_parameter_decorators(const ArenaVec<ast::Decorator>& decorators,
                                   FunctionContext context);
  // The body of a function or an arrow: at `{` to its `}`.
  ast::FunctionBody* parse_function_body();

  // ---- Property names and binding patterns (js/binding.cpp) --------------

  ParsedPropertyKey parse_property_name();
  // An array pattern, an object pattern or a binding identifier.
  ast::BindingPatternKind parse_binding_pattern();
  // The same, wrapped in an assignment pattern when `=` follows.
  ast::BindingPatternKind parse_binding_element();
  ast::BindingPatternKind parse_array_binding_pattern();
  ast::BindingPatternKind parse_object_binding_pattern();
  ast::SpreadElement* parse_spread_element();

  // ---- Modifiers (modifiers/modifiers.cpp) -------------------------------

  Modifiers parse_modifiers(bool allow_const, bool static_block_position);
  // The reader of type members and index signatures: `const` only before
  // `enum`, `accessor` and `static` across lines, the others on one line.
  Modifiers parse_modifiers_of_member();
  // Whether the current keyword modifies what follows it.
  bool modifier_can_follow();
  void report_modifier_order(ModifierKind kind, uint32_t start, ModifierFlags before);
  // One record of `kind` per present modifier outside `allowed`, carrying
  // the allowed set as help when `help` is set.
  void report_disallowed_modifiers(DeferredErrorKind kind, const Modifiers& modifiers,
                                   ModifierFlags allowed, bool help);

  // ---- Statements (js/statement.cpp) -------------------------------------

  StatementList parse_statement_list_with_directives(bool namespace_body);
  // A top-level statement of an unambiguous source before module syntax
  // decided it: kept for a second parse when it read `await` as a name.
  [[gnu::noinline]] ast::Statement parse_statement_keeping_reparse_point(uint32_t index);
  ast::Statement parse_statement(StatementContext context);
  // The dispatch of `parse_statement` on the first token. Each form returns
  // straight from its case: sanitizer builds give every temporary of a
  // case its own stack slot, and this frame is on every nesting path.
  [[gnu::noinline]] ast::Statement parse_statement_form(StatementContext context);
  // The statements that start with a word which may also be an identifier
  // (`async`, `let`, `using`, `await`, `import`, TypeScript words).
  [[gnu::noinline]] ast::Statement parse_statement_at_word(uint32_t start,
                                                           StatementContext context);
  ast::Statement parse_expression_or_labeled_statement();
  // Each form at its first token, out of line: every nested statement
  // passes through `parse_statement`, whose frame holds only the dispatch.
  [[gnu::noinline]] ast::Statement parse_if_statement(uint32_t start);
  [[gnu::noinline]] ast::Statement parse_while_statement(uint32_t start);
  [[gnu::noinline]] ast::Statement parse_do_while_statement(uint32_t start);
  [[gnu::noinline]] ast::Statement parse_break_or_continue_statement(uint32_t start);
  [[gnu::noinline]] ast::Statement parse_return_statement(uint32_t start);
  [[gnu::noinline]] ast::Statement parse_throw_statement(uint32_t start);
  [[gnu::noinline]] ast::Statement parse_try_statement(uint32_t start);
  [[gnu::noinline]] ast::Statement parse_switch_statement(uint32_t start);
  [[gnu::noinline]] ast::Statement parse_with_statement(uint32_t start);
  [[gnu::noinline]] ast::Statement parse_debugger_statement(uint32_t start);
  // At `@` or `class`: a class or an export declaration, with the
  // decorators written before it.
  [[gnu::noinline]] ast::Statement parse_decorated_statement(uint32_t start,
                                                             StatementContext context);
  // At `export`, without decorators.
  [[gnu::noinline]] ast::Statement parse_export_statement(uint32_t start, StatementContext context);
  // At `const`: a declaration, or a `const enum` in TypeScript.
  [[gnu::noinline]] ast::Statement parse_const_statement(uint32_t start, StatementContext context);
  // At `import`: an import declaration, or an expression (`import(...)`,
  // `import.meta`).
  [[gnu::noinline]] ast::Statement parse_import_statement(uint32_t start,
                                                          StatementContext context);
  // Module syntax that has no place in a namespace body.
  [[gnu::noinline]] void check_namespace_body_statement(ast::Statement statement);
  // A declaration that no-side-effects comments stand before marks its
  // function pure.
  [[gnu::noinline]] void mark_no_side_effects_declaration(ast::Statement statement,
                                                          CommentRange comments);

  // ---- Variable declarations and for statements (js/for_statement.cpp) ---

  // `statement_form`: check the initializers and consume the semicolon.
  ast::VariableDeclaration* parse_variable_declaration_list(uint32_t start,
                                                            ast::VariableDeclarationKind kind,
                                                            bool statement_form, bool declare);
  ast::VariableDeclarator parse_variable_declarator(bool init_required,
                                                    ast::VariableDeclarationKind kind);
  // A missing initializer where one is required.
  [[gnu::noinline]] void check_declarator_initializer(const ast::VariableDeclarator& declarator,
                                                      ast::VariableDeclarationKind kind);
  // At an unescaped `let`: a declaration, or `let` as a name.
  [[gnu::noinline]] ast::Statement parse_let_statement(uint32_t start, StatementContext context);
  // After `let` or `const`.
  [[gnu::noinline]] ast::Statement parse_lexical_declaration_statement(
      uint32_t start, ast::VariableDeclarationKind kind, StatementContext context);
  // At `using` or `await`.
  ast::VariableDeclaration* parse_using_declaration(StatementContext context);
  [[gnu::noinline]] ast::Statement parse_using_statement(uint32_t start, StatementContext context);
  // Lookaheads at `using` (statement and `for` head) and at `await`; the
  // cursor is unchanged.
  bool is_using_declaration();
  bool is_using_declaration_in_for_head();
  bool is_await_using_declaration();
  // At `for`. The heads return the loop without its body.
  [[gnu::noinline]] ast::Statement parse_for_statement(uint32_t start);
  [[gnu::noinline]] ast::Statement parse_for_head(uint32_t start);
  ast::Statement parse_for_expression_head(uint32_t start, bool for_await, Span opening);
  ast::Statement parse_for_variable_head(uint32_t start, uint32_t declaration_start,
                                         ast::VariableDeclarationKind kind, bool for_await,
                                         Span opening);
  ast::Statement parse_for_using_head(uint32_t start, bool for_await, Span opening);
  ast::Statement parse_for_loop_after_declaration(uint32_t start,
                                                  ast::VariableDeclaration* declaration,
                                                  bool for_await, Span opening);
  ast::Statement parse_for_in_rest(uint32_t start, ast::ForStatementLeft left, bool for_await,
                                   Span opening);
  ast::Statement parse_for_of_rest(uint32_t start, ast::ForStatementLeft left, bool for_await,
                                   Span opening);
  ast::Statement parse_for_statement_rest(uint32_t start, ast::ForStatementInit init,
                                          bool for_await, Span opening);

  // ---- Classes (js/class.cpp) --------------------------------------------

  ast::Statement parse_class_declaration(uint32_t start, StatementContext context,
                                         const Modifiers& modifiers,
                                         ArenaVec<ast::Decorator> decorators);
  // At `class`.
  ast::Class* parse_class(uint32_t start, ast::ClassType type, const Modifiers& modifiers,
                          ArenaVec<ast::Decorator> decorators);
  // At `class`, in expression position.
  ast::Expression parse_class_expression();
  // At `extends`: every entry of one clause (the first is the super class).
  ArenaVec<ast::SuperClass> parse_heritage_clause();
  // The element after its decorators and modifiers, at `*` or its name:
  // a method, a field or an `accessor` field.
  ast::ClassElement parse_class_element(uint32_t start, bool is_abstract,
                                        const Modifiers& modifiers,
                                        ArenaVec<ast::Decorator> decorators);
  // After `get` or `set`.
  ast::MethodDefinition* parse_class_accessor(uint32_t start, bool is_abstract,
                                              ast::MethodDefinitionKind kind,
                                              const Modifiers& modifiers,
                                              ArenaVec<ast::Decorator> decorators);
  // A member's key: a private name (read here) or a property name.
  ParsedPropertyKey parse_class_element_name(const Modifiers& modifiers);
  // The early errors of a method: constructor rules, `prototype`, ambient
  // bodies.
  void check_method_definition(const ast::MethodDefinition& method);
  // The static text of a key for messages, in the arena, with the key's span.
  std::pair<std::string_view, Span> property_key_text(const ast::PropertyKey& key);
  // The modifier reporters of members and of the TypeScript declarations
  // that share them: one record per present modifier outside `allowed`, in
  // source order, with the allowed set as help when `help` is set.
  void report_class_member_modifier(const Modifiers& modifiers, ModifierFlags allowed, bool help);
  void report_accessor_method_modifier(const Modifiers& modifiers, ModifierFlags allowed,
                                       bool help);
  void report_constructor_modifier(const Modifiers& modifiers, ModifierFlags allowed, bool help);
  void report_method_modifier(const Modifiers& modifiers, ModifierFlags allowed, bool help);
  void report_type_parameter_modifier(const Modifiers& modifiers, ModifierFlags allowed,
                                      bool help);
  void report_import_equals_modifier(const Modifiers& modifiers, ModifierFlags allowed,
                                     bool help);
  void report_interface_modifier(const Modifiers& modifiers, ModifierFlags allowed, bool help);
  // The pieces of a class body. Each element kind takes its own frame, so
  // that the body loop, which nested classes recurse through, stays small.
  struct ClassElementHead;  // js/class.cpp
  [[gnu::noinline]] void parse_class_heritage(ast::Class& node);
  [[gnu::noinline]] ast::ClassBody* parse_class_body();
  [[gnu::noinline]] ast::ClassElement parse_class_body_element();
  [[gnu::noinline]] ast::ClassElement parse_static_block(uint32_t start, const Modifiers& modifiers,
                                                         const ArenaVec<ast::Decorator>& decorators);
  [[gnu::noinline]] ast::ClassElement parse_class_constructor(uint32_t start,
                                                              const Modifiers& modifiers,
                                                              ArenaVec<ast::Decorator> decorators);
  [[gnu::noinline]] ast::ClassElement parse_class_index_signature(
      uint32_t start, const Modifiers& modifiers, const ArenaVec<ast::Decorator>& decorators);
  [[gnu::noinline]] ast::ClassElement parse_class_method(const ClassElementHead& head);
  [[gnu::noinline]] ast::ClassElement parse_class_field(const ClassElementHead& head);
  [[gnu::noinline]] ast::ClassElement parse_class_accessor_property(const ClassElementHead& head);
  // The initializer of a field or `accessor` field, at `=`.
  [[gnu::noinline]] ast::Expression parse_class_field_initializer();
  // The checks every named member gets first.
  void report_class_element_modifiers(const Modifiers& modifiers);
  void report_accessor_modifier_conflict(const Modifiers& modifiers, ModifierFlags allowed,
                                         bool help);
  void check_definite_assignment(const ClassElementHead& head, bool has_initializer,
                                 bool has_type_annotation);

  // ---- Import and export declarations (js/module.cpp) --------------------

  // At `import` or `export`: reports module syntax in a JavaScript script
  // and, when `nested`, below the top level of a module (in TypeScript
  // outside ambient declarations, and for `import` only once it is known
  // not to be an import-equals declaration). Parsing goes on.
  void check_module_syntax_position(bool nested);
  void report_nested_module_syntax(Span keyword, bool is_import);
  // After `import`: an import declaration, or an import-equals declaration.
  // `record`: hand the declaration to the module record.
  ast::Statement parse_import_declaration(uint32_t start, bool record);
  // At `export`. `start` is the first decorator's when decorators precede.
  ast::Statement parse_export_declaration(uint32_t start, ArenaVec<ast::Decorator> decorators,
                                          bool nested);
  // After `export` (and its modifiers in TypeScript): `export <declaration>`.
  ast::Statement parse_exported_declaration(uint32_t start, ArenaVec<ast::Decorator> decorators);
  // At `default` of `export default`.
  ast::Statement parse_export_default_declaration(uint32_t start,
                                                  ArenaVec<ast::Decorator> decorators);
  // A name of an import or export list: an identifier name, any keyword, or
  // a string.
  ast::ModuleExportName parse_module_export_name();
  // One entry of an import or export list, before it becomes a node.
  struct ModuleSpecifier {
    Span span;
    ast::ModuleExportName first;
    ast::ModuleExportName second;  // the name after `as`; none without
    // The token that gave the name a specifier binds or exports under: the
    // second name's, else the first's.
    TokenKind local_kind = TokenKind::Ident;
    bool is_type = false;  // its own `type` modifier
  };
  ModuleSpecifier parse_import_or_export_specifier(bool is_export, bool statement_is_type);
  // `{ ... }` of an import declaration, appended to `specifiers`.
  void parse_import_specifier_list(ArenaVec<ast::ImportDeclarationSpecifier>& specifiers,
                                   bool statement_is_type);
  // `{ ... }` of an export declaration.
  ArenaVec<ast::ExportSpecifier> parse_export_specifier_list(bool statement_is_type);
  // At `*`: `* as ns`.
  ast::ImportNamespaceSpecifier* parse_import_namespace_specifier();
  // `with { ... }`, or `assert { ... }` on the same line; else none.
  ast::WithClause* parse_with_clause();
  // The `type` of `export type { ... }` / `export type * ...` (TypeScript).
  bool eat_export_type_keyword();
  // The forms of `export` and `export default`, each in a frame of its own
  // (exports nest through function and namespace bodies).
  [[gnu::noinline]] void report_repeated_export();
  [[gnu::noinline]] ast::Statement parse_ts_export_form(uint32_t start);
  [[gnu::noinline]] ast::Statement parse_export_import(uint32_t start);
  [[gnu::noinline]] ast::Statement parse_export_decorated_class(uint32_t start,
                                                                ArenaVec<ast::Decorator> decorators);
  [[gnu::noinline]] ast::Statement parse_export_list_or_all(uint32_t start);
  // Decorators after `export` (or `export default`) when `before` has none;
  // else those are reported and `before` stays.
  [[gnu::noinline]] ArenaVec<ast::Decorator> parse_decorators_after_export(
      ArenaVec<ast::Decorator> before);
  [[gnu::noinline]] void report_decorators_not_valid(const ArenaVec<ast::Decorator>& decorators);
  // After `function`.
  [[gnu::noinline]] ast::Function* parse_export_default_function(uint32_t start, bool is_async);
  // At `class` or `abstract class`.
  [[gnu::noinline]] ast::Class* parse_export_default_class(uint32_t start,
                                                           ArenaVec<ast::Decorator> decorators);
  [[gnu::noinline]] ast::TSInterfaceDeclaration* parse_export_default_interface(uint32_t start);
  // At the `(` of `import(...)`, `import.source(...)` or `import.defer(...)`.
  ast::Expression parse_import_expression(uint32_t start,
                                          ast::OptionalByte<ast::ImportPhase, 2> phase);

  // ---- TypeScript types (ts/types.cpp, ts/signatures.cpp, ts/compound.cpp)
  //
  // Every entry parses at the current token and leaves the cursor after
  // what it read; a failure is a fatal error and a placeholder result.

  // A whole type: function and constructor types, unions, intersections,
  // conditional types.
  ast::TSType parse_ts_type();
  // At `:`: the colon and a type, in an annotation spanning from the colon.
  ast::TSTypeAnnotation* parse_ts_type_annotation();
  // At `:` before a return type: as above, but the type may be a predicate
  // (`x is T`, `this is T`, `asserts x`) and conditional types are allowed.
  ast::TSTypeAnnotation* parse_ts_return_type_annotation();
  // A return type that may be a predicate `x is T` or `this is T`.
  ast::TSType parse_return_type_or_predicate();
  // `this`, or an identifier name with `.`-qualified names after it.
  ast::TSTypeName parse_type_name();
  // Further `.name`s after `left`, which starts at `start`.
  ast::TSTypeName parse_qualified_name_rest(ast::TSTypeName left, uint32_t start);
  // `<...>` after a type name on the same line, or none.
  ast::TSTypeParameterInstantiation* parse_type_reference_arguments();
  // `<...>` of heritage clauses, `typeof` and JSX (no line-break rule), or
  // none; outside TypeScript it is read and reported.
  ast::TSTypeParameterInstantiation* parse_ts_type_arguments();
  // After an expression at `<` or `<<`: type arguments when what follows
  // the `>` makes them so; otherwise none and the cursor is unchanged.
  [[gnu::noinline]] ast::TSTypeParameterInstantiation* try_parse_ts_type_arguments_in_expression();
  // After the nesting budget ended a type-argument trial: true (and the
  // lists that can never close are remembered as no type arguments) when
  // the trial's own list cannot close either.
  bool trial_cannot_close(size_t open_before);
  // The `>` bytes of the source at and after `offset`.
  uint64_t angle_closers_from(uint32_t offset);
  // At `<` in a TypeScript file (else none). `allow_variance`: `in` and
  // `out` may stand before a parameter (classes, interfaces, type aliases).
  // `trailing_comma`, when given, tells whether the list ended with `,`.
  ast::TSTypeParameterDeclaration* parse_type_parameter_list(bool allow_variance = false,
                                                            bool* trailing_comma = nullptr);
  // Records the reserved-name error when `name` is a keyword type's name;
  // `label` is "Type parameter", "Type alias", "Interface", "Enum", ...
  void check_reserved_type_name(const ast::BindingIdentifier& name, std::string_view label);
  // At `{`: the members of a type literal or an interface body, to `}`.
  ArenaVec<ast::TSSignature> parse_type_member_list();
  // At `[`: whether an index signature starts here; the cursor is unchanged.
  [[gnu::noinline]] bool is_index_signature_start();
  // At `[`, after the modifiers that start at `start`.
  // A class member ends with `;` or a line break only, a type member also
  // with `,`.
  ast::TSIndexSignature* parse_index_signature(uint32_t start, const Modifiers& modifiers,
                                               bool class_member = false);
  // Whether the current token can begin a type (nothing consumed).
  // `in_start_of_parameter`: the test is made where a parameter may start.
  [[gnu::noinline]] bool is_start_of_type(bool in_start_of_parameter);

  // The type grammar's own levels and forms (ts/types.cpp).
  [[gnu::noinline]] bool at_parenthesized_function_type();
  [[gnu::noinline]] ast::TSType parse_function_or_constructor_type();
  ast::TSType parse_union_type();
  [[gnu::noinline]] ast::TSType parse_conditional_type_rest(uint32_t start, ast::TSType check);
  ast::TSType parse_intersection_type();
  ast::TSType parse_type_operator_or_higher();
  [[gnu::noinline]] ast::TSType parse_type_operator();
  [[gnu::noinline]] ast::TSType parse_infer_type();
  [[gnu::noinline]] ast::TSType try_parse_infer_constraint();
  ast::TSType parse_postfix_types(uint32_t start, ast::TSType type);
  [[gnu::noinline]] bool question_starts_type();
  ast::TSType parse_non_array_type();
  [[gnu::noinline]] ast::TSType parse_keyword_or_reference_type();
  [[gnu::noinline]] ast::TSType parse_jsdoc_prefix_type();
  [[gnu::noinline]] bool at_function_type_parameters();
  [[gnu::noinline]] bool at_mapped_type_start();
  ast::TSType parse_type_reference();
  ast::TSType parse_type_literal();
  [[gnu::noinline]] ast::TSType parse_literal_type_node();
  [[gnu::noinline]] ast::TSType parse_negative_number_literal_type(uint32_t start);
  [[gnu::noinline]] ast::TSType parse_template_literal_as_type();
  ast::TSType parse_parenthesized_type();
  // After `this`, at `is`.
  [[gnu::noinline]] ast::TSType parse_this_type_predicate(uint32_t start,
                                                          ast::TSThisType* this_type);
  // After `asserts`.
  [[gnu::noinline]] ast::TSType parse_asserts_type_predicate(uint32_t start);
  [[gnu::noinline]] ast::TSType parse_predicate_with_name(uint32_t start);
  [[gnu::noinline]] ast::TSTypeAnnotation* parse_predicate_type_annotation();

  // Type parameters and arguments, type members (ts/signatures.cpp).
  ast::TSTypeParameter parse_type_parameter(bool allow_variance);
  // After `<`: the types up to, not including, `>`.
  ArenaVec<ast::TSType> parse_type_argument_items(Span opening);
  // At `<`: the whole list to `>`.
  ast::TSTypeParameterInstantiation* parse_type_argument_list();
  [[gnu::noinline]] bool type_arguments_end_expression_here();
  ast::TSSignature parse_type_member();
  [[gnu::noinline]] ast::TSSignature parse_call_or_construct_signature(bool construct);
  [[gnu::noinline]] ast::TSSignature parse_method_signature(uint32_t start, ParsedPropertyKey key,
                                                            bool optional,
                                                            const Modifiers& modifiers);
  ast::TSIndexSignatureName parse_index_signature_parameter();
  [[gnu::noinline]] ast::TSSignature parse_accessor_signature(uint32_t start,
                                                              ast::TSMethodSignatureKind kind);
  void parse_type_member_separator();

  // Compound types (ts/compound.cpp).
  [[gnu::noinline]] ast::TSType parse_template_literal_type();
  ast::TSType parse_tuple_type();
  ast::TSType parse_mapped_type();
  ast::TSType parse_type_query();
  ast::TSImportType* parse_import_type();
  [[gnu::noinline]] ast::ObjectExpression* parse_import_type_options();
  [[gnu::noinline]] ast::Expression parse_import_type_attributes();

  // The speculative readings of the type grammar that were already decided,
  // by the offset of their first token and the context word. A construct
  // nested in one that is read twice (a trial, then the reading chosen
  // after it) would otherwise be tried again on each enclosing reading, and
  // the work would double with every level.
  static uint64_t speculation_key(uint32_t offset, ParserContext context) {
    return (uint64_t(offset) << 16) | uint16_t(context);
  }
  FastHashMap<uint64_t, bool> function_type_ahead_memo;
  FastHashSet<uint64_t> not_infer_constraint_memo;
  FastHashSet<uint64_t> not_type_arguments_memo;
  // Type-argument trials under way, and the starts of the type-argument
  // lists open inside them.
  uint32_t type_argument_trials = 0;
  std::vector<uint32_t> open_type_argument_lists;
  uint64_t closers_total = UINT64_MAX;
  uint64_t closers_before = 0;
  uint32_t closers_counted_to = 0;
  // The depth error ends the parse even inside a speculative reading: a
  // rewind would only retry the same depth from another reading, once per
  // level.
  bool nesting_error_pending() const {
    return !fatal.is_empty() && fatal.error.kind() == DeferredErrorKind::NestingTooDeep;
  }

  // ---- TypeScript declarations (ts/declarations.cpp) ---------------------

  // The cursor is unchanged.
  bool is_start_of_declaration();
  ast::Declaration parse_declaration_with_modifiers(uint32_t start, StatementContext context);
  ast::Declaration parse_declaration(uint32_t start, const Modifiers& modifiers,
                                     ArenaVec<ast::Decorator> decorators);
  // At `enum`.
  ast::Declaration parse_enum_declaration(uint32_t start, const Modifiers& modifiers);
  // At the `=` of `import x = ...`, after the alias name.
  ast::TSImportEqualsDeclaration* parse_import_equals_declaration(uint32_t start,
                                                                  ast::ImportOrExportKind import_kind,
                                                                  ast::BindingIdentifier id);
  // The modifiers before a declaration (after `declare`, `export` ...): the
  // keywords that modify what follows them, with the order checks.
  Modifiers parse_declaration_modifiers();
  // After `interface`.
  ast::TSInterfaceDeclaration* parse_interface_declaration(uint32_t start,
                                                           const Modifiers& modifiers);
  // At `extends`.
  ArenaVec<ast::TSInterfaceHeritage> parse_interface_extends();
  [[gnu::noinline]] ast::TSEnumMember parse_enum_member();
  // After `namespace` or `module`; a dotted name nests one declaration per
  // name.
  ast::TSNamespaceDeclaration* parse_namespace_declaration(uint32_t start,
                                                           ast::TSModuleDeclarationKind kind,
                                                           const Modifiers& modifiers);
  // At the quoted name of `module "m"`.
  ast::TSModuleDeclaration* parse_string_module_declaration(uint32_t start,
                                                            const Modifiers& modifiers);
  // At `{`: the statements of a namespace, module or `global` block.
  ast::TSModuleBlock* parse_ts_module_block(bool namespace_body);

  // ---- JSX (jsx/jsx.cpp) -------------------------------------------------

  // At `<`.
  ast::Expression parse_jsx_element_or_fragment();
  // At the name after `<`. `nested`: the element is a child, so the token
  // after its final `>` is read as JSX child content.
  ast::JSXElement* parse_jsx_element(uint32_t start, bool nested);
  // At the `>` of `<>`.
  ast::JSXFragment* parse_jsx_fragment(uint32_t start, bool nested);
  [[gnu::noinline]] ast::JSXElementName parse_jsx_element_name();
  // `extended`: the name ran on through `-`, or the token was no name.
  ast::JSXIdentifier* parse_jsx_identifier(bool& extended);
  // The children and the closing part that ended them.
  struct JsxChildren {
    ArenaVec<ast::JSXChild> children;
    ast::JSXClosingElement* closing = nullptr;  // null for `</>` or an error
    Span closing_span;
  };
  [[gnu::noinline]] JsxChildren parse_jsx_children(bool nested);
  // After `{`.
  [[gnu::noinline]] ast::JSXExpressionContainer* parse_jsx_expression_container(uint32_t start,
                                                                                bool in_child);

  // ---- State -------------------------------------------------------------

  Allocator& allocator;
  Lexer lexer;
  std::string_view source;
  SourceType source_type;
  ParseOptions options;
  bool is_ts;

  Token token;
  uint32_t prev_token_end = 0;
  ParserContext ctx = ParserContext::None;

  DeferredErrorList errors;
  DeferredErrorList script_only_errors;
  FatalErrorSlot fatal;
  // Live checkpoints holding a fatal error moved out of the slot.
  uint32_t stashed_fatal_count = 0;
  NestingBudget nesting;

  ModuleRecordBuilder module_record_builder;
  // Where a trial parse of an arrow function failed: the start offset, the
  // context and whether a return type was allowed, which all decide it.
  FastHashSet<uint64_t> not_arrow_memo;
  // Set by an identifier reference `await` outside an async context.
  bool await_used_as_identifier = false;
  std::vector<ReparseCheckpoint> reparse_checkpoints;
  // By the start of the shorthand property's key.
  FastHashMap<uint32_t, CoverInitializedName> cover_initialized_names;
  // The comma after a final spread, by the start of its array or object literal.
  FastHashMap<uint32_t, Span> trailing_comma_after_spread;
};

}  // namespace nuv::parser
