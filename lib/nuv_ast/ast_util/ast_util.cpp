/*
 * Answers small questions about tree nodes: what sits under parentheses and type wrappers, what
 * name a key has, whether a scope is strict, whether a declaration is TypeScript-only. Identifier,
 * member and `require` tests all peel wrappers through `without_wrappers` first, and overloads for
 * larger nodes hand the question down to the part that holds the answer. Pointers returned here
 * lead into the tree itself, so a caller can edit through them. A question that does not apply
 * gives null, none or false, while a tree that breaks a stated precondition stops in a check.
 */
#include "nuv_ast/ast_util/ast_util.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_ast/bound_names/bound_names.h"

namespace nuv::ast {
namespace {

constexpr std::string_view kUseStrict = "use strict";

// Looks at the whole list, so the directive counts wherever it stands among others. The match is
// exact: different case or spacing does not count.
bool has_use_strict(const ArenaVec<Directive>& directives) {
  for (const Directive& directive : directives) {
    if (directive.directive == kUseStrict) return true;
  }
  return false;
}

// The value of a wrapper's wrapped expression, or none when `e` is no
// wrapper.
Expression wrapped(const Expression& e) {
  // Peels one layer only; `without_wrappers` repeats it. A wrapper kind left out of this list
  // stops the identifier, member and `require` tests at that wrapper.
  switch (e.kind()) {
    case ExpressionKind::ParenthesizedExpression:
      return e.as_parenthesized_expression()->expression;
    case ExpressionKind::TSAsExpression:
      return e.as_ts_as_expression()->expression;
    case ExpressionKind::TSSatisfiesExpression:
      return e.as_ts_satisfies_expression()->expression;
    case ExpressionKind::TSTypeAssertion:
      return e.as_ts_type_assertion()->expression;
    case ExpressionKind::TSNonNullExpression:
      return e.as_ts_non_null_expression()->expression;
    case ExpressionKind::TSInstantiationExpression:
      return e.as_ts_instantiation_expression()->expression;
    default:
      return Expression::none();
  }
}

// The cooked text of a template's one quasi.
std::optional<std::string_view> single_cooked_text(const TemplateLiteral& literal) {
  // A template has one more quasi than substitutions, so exactly one means plain text: `ab`
  // without substitutions has one, `a${x}b` has two. A placeholder template has none and gives no
  // text either.
  if (literal.quasis.len() != 1) return std::nullopt;
  const std::optional<Atom>& cooked = literal.quasis[0].cooked;
  // The cooked text is absent when the template holds an escape that has no valid meaning, which
  // the language allows in tagged templates.
  if (!cooked) return std::nullopt;
  return cooked->as_str();
}

// The shortest decimal text that reads back to `value`, in plain notation: the
// fixed format without a precision gives exactly that.
std::string format_plain_number(double value) {
  // Taken out before the conversion, so the spelling of these values is fixed here.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  // Room for the longest such text: a sign and 309 integer digits, or "-0."
  // and 324 fraction digits.
  char buffer[400];
  // 0.1 gives "0.1", 1.0 gives "1", and 1e21 gives a 1 followed by 21 zeros, with no exponent.
  const std::to_chars_result result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  NUV_CHECK(result.ec == std::errc(), kUnreachable);
  // `to_chars` writes no terminating zero, so the end must come from `result.ptr`.
  return std::string(buffer, result.ptr);
}

// A function without a body is TypeScript whatever its type, such as an overload signature. One
// with a body counts only if its type is one of the two listed or it is marked `declare`.
bool is_typescript_function(const Function& function) {
  if (function.type == FunctionType::TSDeclareFunction ||
      function.type == FunctionType::TSEmptyBodyFunctionExpression || function.body == nullptr) {
    return true;
  }
  return function.declare;
}

// Either modifier is enough; type parameters or member types inside a plain class do not count.
bool is_typescript_class(const Class& klass) { return klass.declare || klass.abstract; }

}  // namespace

// Goes on until a layer is no wrapper: `(x as T)!` takes three steps, through the non-null mark,
// the parentheses and the `as`, and ends at `x`. An expression without wrappers comes back
// unchanged.
Expression without_wrappers(Expression e) {
  for (Expression inner = wrapped(e); inner.is_some(); inner = wrapped(e)) e = inner;
  return e;
}

// Narrower than `without_wrappers`: `((x as T))` stops at the `as` expression.
Expression without_parentheses(Expression e) {
  while (const ParenthesizedExpression* inner = e.as_parenthesized_expression()) {
    e = inner->expression;
  }
  return e;
}

// --- Parameters

bool is_simple_parameter_list(const FormalParameters& params) {
  // `(a, b)` and an empty list are simple; `(...r)`, `({a})` and `(a = 1)` are not.
  if (params.rest != nullptr) return false;
  for (const FormalParameter& item : params.items) {
    if (item.pattern.kind() != BindingPatternKindKind::BindingIdentifier) return false;
    if (item.initializer != nullptr) return false;
  }
  return true;
}

// Parameters with defaults count too, so `(a, b = 1, ...c)` gives 3. A `this` parameter is kept on
// the function, outside this list, and is not counted.
uint32_t parameters_count(const FormalParameters& params) {
  return params.items.len() + (params.rest != nullptr ? 1 : 0);
}

// --- Directives

bool has_use_strict_directive(const Program& program) { return has_use_strict(program.directives); }

bool has_use_strict_directive(const FunctionBody& body) { return has_use_strict(body.directives); }

bool has_use_strict_directive(const TSModuleBlock& block) {
  return has_use_strict(block.directives);
}

// The body is null for a mere signature, so it is tested before it is dereferenced.
bool has_use_strict_directive(const Function& function) {
  return function.body != nullptr && has_use_strict_directive(*function.body);
}

// An arrow whose body is not a function body has no place for directives.
bool has_use_strict_directive(const ArrowFunctionExpression& arrow) {
  const FunctionBody* body = arrow.body.as_function_body();
  return body != nullptr && has_use_strict_directive(*body);
}

bool has_use_strict_directive(const TSModuleDeclaration& declaration) {
  return declaration.body != nullptr && has_use_strict_directive(*declaration.body);
}

bool has_use_strict_directive(const TSNamespaceDeclaration& declaration) {
  return has_use_strict_directive(declaration.body);
}

// Only a block's own directives count. Any other kind of body gives false, without a search
// further down.
bool has_use_strict_directive(const TSModuleDeclarationBody& body) {
  const TSModuleBlock* block = body.as_ts_module_block();
  return block != nullptr && has_use_strict_directive(*block);
}

// --- Expressions

IdentifierReference* get_identifier_reference(const Expression& expression) {
  // The local handle goes away, but the pointer leads to the node in the tree.
  return without_wrappers(expression).as_identifier_reference();
}

// Compares the spelling after peeling wrappers, so `(foo)` and `foo!` both match "foo". Scopes are
// not consulted: a local variable of the same name matches as well.
bool is_specific_id(const Expression& expression, std::string_view name) {
  const IdentifierReference* id = get_identifier_reference(expression);
  return id != nullptr && id->name.as_str() == name;
}

// Accepts `a.b`, `a["b"]`, a computed key written as a plain template, and the same forms under an
// optional chain. Wrappers are peeled from the whole expression and from the object but not from
// the key, so `a[("b")]` does not match.
bool is_specific_member_access(const Expression& expression, std::string_view object,
                               std::string_view property) {
  Expression e = without_wrappers(expression);
  // `a?.b` arrives as a chain around the member. Turning that member back into an expression lets
  // the code below treat both forms alike; a chain that ends in a call is refused.
  if (const ChainExpression* chain = e.as_chain_expression()) {
    if (!chain->expression.is_member_expression()) return false;
    e = Expression::from_member_expression(chain->expression.to_member_expression());
  }
  if (!e.is_member_expression()) return false;
  const MemberExpression member = e.to_member_expression();
  if (const StaticMemberExpression* access = member.as_static_member_expression()) {
    return is_specific_id(access->object, object) && access->property.name.as_str() == property;
  }
  if (const ComputedMemberExpression* access = member.as_computed_member_expression()) {
    if (!is_specific_id(access->object, object)) return false;
    const Expression& key = access->expression;
    if (const StringLiteral* text = key.as_string_literal()) return text->value == property;
    if (const TemplateLiteral* text = key.as_template_literal()) {
      // An empty optional equals no string, so a template with substitutions fails here without a
      // separate test.
      return single_cooked_text(*text) == property;
    }
    if (const RegExpLiteral* regex = key.as_regexp_literal()) {
      // A regular expression is compared by its source text, slashes included: `a[/b/]` matches
      // the property "/b/". Without raw text there is no match.
      return regex->raw.has_value() && *regex->raw == property;
    }
    return false;
  }
  return false;  // a private field
}

// `require("m")` gives its literal; two arguments, or a single argument of another kind such as a
// template, give null.
StringLiteral* common_js_require(const CallExpression& call) {
  if (!is_specific_id(call.callee, "require") || call.arguments.len() != 1) return nullptr;
  return call.arguments[0].as_string_literal();
}

// Returns the address of the field, not of the expression it holds, so the caller can put another
// expression in its place. Null means the target is not one of these four wrappers.
Expression* inner_expression(const SimpleAssignmentTarget& target) {
  switch (target.kind()) {
    case SimpleAssignmentTargetKind::TSAsExpression:
      return &target.as_ts_as_expression()->expression;
    case SimpleAssignmentTargetKind::TSSatisfiesExpression:
      return &target.as_ts_satisfies_expression()->expression;
    case SimpleAssignmentTargetKind::TSNonNullExpression:
      return &target.as_ts_non_null_expression()->expression;
    case SimpleAssignmentTargetKind::TSTypeAssertion:
      return &target.as_ts_type_assertion()->expression;
    default:
      return nullptr;
  }
}

// Parentheses are not peeled here: `(a.b)` gives null unless the caller unwraps it first.
Expression* member_object(Expression& member) {
  switch (member.kind()) {
    case ExpressionKind::ComputedMemberExpression:
      return &member.as_computed_member_expression()->object;
    case ExpressionKind::StaticMemberExpression:
      return &member.as_static_member_expression()->object;
    case ExpressionKind::PrivateFieldExpression:
      return &member.as_private_field_expression()->object;
    default:
      return nullptr;
  }
}

// Null means that there is no such flag, which differs from a pointer to false; test the pointer
// before reading or setting it.
bool* member_optional(Expression& member) {
  switch (member.kind()) {
    case ExpressionKind::ComputedMemberExpression:
      return &member.as_computed_member_expression()->optional;
    case ExpressionKind::StaticMemberExpression:
      return &member.as_static_member_expression()->optional;
    case ExpressionKind::PrivateFieldExpression:
      return &member.as_private_field_expression()->optional;
    default:
      return nullptr;
  }
}

// --- Keys and names

std::optional<std::pair<std::string_view, Span>> static_key_name(
    const ObjectPropertyKind& property) {
  const ObjectProperty* prop = property.as_object_property();
  // A spread has no key, `{a}` is shorthand and `{["a"]: 1}` is computed, so none of them gives a
  // name; `{a: 1}` and `{"a": 1}` both give "a".
  if (prop == nullptr || prop->shorthand || prop->computed) return std::nullopt;
  const PropertyKey& key = prop->key;
  // The result is a view of text held by the tree, so it must not outlive that text.
  if (const StringLiteral* text = key.as_string_literal()) {
    return std::pair(text->value.as_str(), text->span);
  }
  if (const IdentifierReference* id = key.as_identifier_reference()) {
    return std::pair(id->name.as_str(), id->span);
  }
  if (const IdentifierName* id = key.as_static_identifier()) {
    return std::pair(id->name.as_str(), id->span);
  }
  return std::nullopt;
}

// Gives the string for keys whose value is known without running code. `{x: 1}` has a static
// identifier and gives "x", while `{[x]: 1}` refers to a variable and falls to the default.
std::optional<CowStr> static_name(const PropertyKey& key) {
  switch (key.kind()) {
    case PropertyKeyKind::NullLiteral:
      return CowStr("null");
    case PropertyKeyKind::NumericLiteral:
      // Uses the value, not the spelling: `0x10` becomes "16" and `1.0` becomes "1", so equal keys
      // compare equal however they were written.
      return CowStr(format_plain_number(key.as_numeric_literal()->value));
    case PropertyKeyKind::BigIntLiteral:
      return CowStr(key.as_bigint_literal()->value.as_str());
    case PropertyKeyKind::StringLiteral:
      return CowStr(key.as_string_literal()->value.as_str());
    case PropertyKeyKind::RegExpLiteral:
      // Rebuilt from pattern and flags, with the flags in fixed order: `/a/yg` gives "/a/gy".
      return CowStr(to_string(key.as_regexp_literal()->regex));
    case PropertyKeyKind::TemplateLiteral: {
      const std::optional<std::string_view> cooked = single_cooked_text(*key.as_template_literal());
      if (!cooked) return std::nullopt;
      return CowStr(*cooked);
    }
    case PropertyKeyKind::StaticIdentifier:
      return CowStr(key.as_static_identifier()->name.as_str());
    default:
      return std::nullopt;
  }
}

// `static_name` gives nothing for a private identifier, so that case is handled before falling
// back to it.
std::optional<CowStr> name(const PropertyKey& key) {
  if (const PrivateIdentifier* id = key.as_private_identifier()) {
    return CowStr(id->name.as_str());
  }
  return static_name(key);
}

std::string_view static_name(const TSEnumMemberName& name) {
  switch (name.kind()) {
    case TSEnumMemberNameKind::Identifier:
      return name.as_identifier()->name.as_str();
    case TSEnumMemberNameKind::String:
      return name.as_string()->value.as_str();
    case TSEnumMemberNameKind::ComputedString:
      return name.as_computed_string()->value.as_str();
    case TSEnumMemberNameKind::TemplateString: {
      const std::optional<std::string_view> cooked = single_cooked_text(*name.as_template_string());
      if (!cooked) {
        // Must not come back, since the line after this block reads the optional. The parser is
        // expected to store only templates without substitutions under this kind.
        internal_error(
            "`TSEnumMemberName::TemplateString` should have no substitution and at least one "
            "quasi");
      }
      return *cooked;
    }
  }
  // The switch has no default; control arrives here only if the tag is none of the four kinds.
  NUV_UNREACHABLE();
}

// Qualified names nest to the left, so `A.B.C` goes through `A.B` to `A`, the one part that is
// looked up in scope. Null when the leftmost part is no identifier, as with `this`.
IdentifierReference* get_identifier_reference(const TSTypeName& name) {
  TSTypeName current = name;
  while (const TSQualifiedName* qualified = current.as_qualified_name()) current = qualified->left;
  return current.as_identifier_reference();
}

// Source spelling wins: a literal written `0x10` stays "0x10", while a synthesized one with value
// 16 gives "16".
CowStr raw_or_value_str(const NumericLiteral& literal) {
  if (literal.raw) return CowStr(literal.raw->as_str());
  return CowStr(format_plain_number(literal.value));
}

// Removes outer parentheses only: `((A))` gives `A`, but `(A)[]` is an array type and comes back
// unchanged.
TSType without_parenthesized(const TSType& type) {
  TSType current = type;
  while (const TSParenthesizedType* parens = current.as_ts_parenthesized_type()) {
    current = parens->type_annotation;
  }
  return current;
}

bool is_module_declaration_kind(AstKind kind) {
  // The codes lie in separate groups (84, 90 to 94, 186 and 187), so they are listed rather than
  // tested as a range. The byte may hold codes without an enumerator, which the default answers.
  switch (kind) {
    case AstKind::ImportDeclaration:
    case AstKind::ExportNamedDeclaration:
    case AstKind::ExportSpecifiersDeclaration:
    case AstKind::ExportFromDeclaration:
    case AstKind::ExportDefaultDeclaration:
    case AstKind::ExportAllDeclaration:
    case AstKind::TSExportAssignment:
    case AstKind::TSNamespaceExportDeclaration:
      return true;
    default:
      return false;
  }
}

// --- TypeScript-only declarations

bool is_typescript_syntax(const Statement& statement) {
  // Sorts the statement into its narrower enum and asks again. Other statements give false, and
  // nothing nested inside them is searched.
  if (statement.is_declaration()) return is_typescript_syntax(statement.to_declaration());
  if (statement.is_module_declaration()) {
    return is_typescript_syntax(statement.to_module_declaration());
  }
  return false;
}

bool is_typescript_syntax(const Declaration& declaration) {
  switch (declaration.kind()) {
    case DeclarationKind::VariableDeclaration:
      // Only the `declare` modifier counts; type annotations on the variables do not.
      return declaration.as_variable_declaration()->declare;
    case DeclarationKind::FunctionDeclaration:
      return is_typescript_function(*declaration.as_function_declaration());
    case DeclarationKind::ClassDeclaration:
      return is_typescript_class(*declaration.as_class_declaration());
    default:
      // An absent declaration must give false here, so the default cannot simply return true.
      return declaration.is_some();  // the TypeScript declarations
  }
}

// Re-exports are judged by their own `export_kind`, exported declarations by what they declare:
// `export interface I {}` is true and `export const a = 1` false. A type mark on a single
// specifier is not looked at.
bool is_typescript_syntax(const ModuleDeclaration& declaration) {
  switch (declaration.kind()) {
    case ModuleDeclarationKind::ImportDeclaration:
      return false;
    case ModuleDeclarationKind::ExportAllDeclaration:
      return declaration.as_export_all_declaration()->export_kind == ImportOrExportKind::Type;
    case ModuleDeclarationKind::ExportSpecifiersDeclaration:
      return declaration.as_export_specifiers_declaration()->export_kind ==
             ImportOrExportKind::Type;
    case ModuleDeclarationKind::ExportFromDeclaration:
      return declaration.as_export_from_declaration()->export_kind == ImportOrExportKind::Type;
    case ModuleDeclarationKind::ExportDefaultDeclaration:
      return is_typescript_syntax(*declaration.as_export_default_declaration());
    case ModuleDeclarationKind::ExportNamedDeclaration:
      return is_typescript_syntax(declaration.as_export_named_declaration()->declaration);
    case ModuleDeclarationKind::TSExportAssignment:
    case ModuleDeclarationKind::TSNamespaceExportDeclaration:
      return true;
  }
  return false;
}

// Interfaces count outright, classes and functions by the same helpers as elsewhere; an exported
// expression such as `export default 1` gives false.
bool is_typescript_syntax(const ExportDefaultDeclaration& declaration) {
  const ExportDefaultDeclarationKind& kind = declaration.declaration;
  if (kind.as_ts_interface_declaration() != nullptr) return true;
  if (const Class* klass = kind.as_class_declaration()) return is_typescript_class(*klass);
  if (const Function* function = kind.as_function_declaration()) {
    return is_typescript_function(*function);
  }
  return false;
}

// One initialized declarator is enough: `let a, b = 1` gives true.
bool has_initializer(const VariableDeclaration& declaration) {
  for (const VariableDeclarator& declarator : declaration.declarations) {
    if (declarator.init.is_some()) return true;
  }
  return false;
}

// --- Binding patterns

BindingIdentifier* get_binding_identifier(const BindingPatternKind& pattern) {
  // A default sits around its pattern, so `a = 1` leads to `a`. An object or array pattern binds
  // no single name and gives null, even if it contains just one.
  BindingPatternKind current = pattern;
  while (const AssignmentPattern* assignment = current.as_assignment_pattern()) {
    current = assignment->left;
  }
  return current.as_binding_identifier();
}

std::optional<Ident> get_identifier_name(const BindingPatternKind& pattern) {
  const BindingIdentifier* id = get_binding_identifier(pattern);
  if (id == nullptr) return std::nullopt;
  return id->name;
}

// Identifiers are collected in the order the walk meets them, so `{a, b: [c]}` gives three ids.
// Call it only once symbols are assigned, because a missing id stops in the check.
std::vector<SymbolId> collect_symbol_ids(const BindingPatternKind& pattern) {
  std::vector<SymbolId> ids;
  // Room for a small pattern without regrowth; it is no limit.
  ids.reserve(4);
  for_each_bound_identifier(pattern, [&](const BindingIdentifier& id) {
    NUV_CHECK(id.symbol_id.is_some(), kUnwrapNone);
    ids.push_back(id.symbol_id);
  });
  return ids;
}

// --- Regular expressions

RegExpFlagsText to_string(RegExpFlags flags) {
  // The order of this table, not the value of the bits, decides the text: a set with i and g gives
  // "gi". A flag without an entry would be dropped silently.
  static constexpr struct {
    uint8_t bit;
    char letter;
  } kOrder[] = {{RegExpFlags::kD, 'd'}, {RegExpFlags::kG, 'g'}, {RegExpFlags::kI, 'i'},
                {RegExpFlags::kM, 'm'}, {RegExpFlags::kS, 's'}, {RegExpFlags::kU, 'u'},
                {RegExpFlags::kV, 'v'}, {RegExpFlags::kY, 'y'}};
  RegExpFlagsText text;
  for (const auto& flag : kOrder) {
    if (flags.contains(flag.bit)) text.push(flag.letter);
  }
  return text;
}

std::string to_string(const RegExp& regex) {
  std::string text;
  // Two slashes and at most eight flag letters make the 10, so the appends below need no second
  // allocation.
  text.reserve(regex.pattern.text.size() + 10);
  text += '/';
  text += regex.pattern.text.as_str();
  text += '/';
  text += to_string(regex.flags).as_str();
  return text;
}

}  // namespace nuv::ast
