/*
 * Lowers async functions, arrows and methods to plain functions that pass a generator to a runtime
 * helper. Methods enter through `transform_function_body`, declarations through `exit_statement`,
 * and function expressions, arrows and `await` through `transform_function_expression`. The
 * original body keeps its scope and moves into the generator, while functions added around it get
 * fresh scopes, so parent links, bindings and symbol flags must change together with the nodes.
 * Where the parameter count or the name has to survive, an extra function with placeholder
 * parameters forwards `this` and `arguments` to what the helper returned.
 */
#include "nuv_transformer/es2017/async_to_generator/async_to_generator.h"

#include <string>
#include <string_view>
#include <vector>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_allocator/nesting/nesting_budget.h"
#include "nuv_allocator/text/utf8.h"
#include "nuv_ast/ast_util/ast_util.h"
#include "nuv_ast/generated/visitor.h"
#include "nuv_syntax/identifier/identifier.h"
#include "nuv_syntax/keyword/keyword.h"
#include "nuv_transformer/common/ast_builders.h"
#include "nuv_traverse/generated/ancestor_type.h"

namespace nuv::transformer {

using namespace nuv::ast;  // NOLINT: node vocabulary
using traverse::AncestorType;

namespace {

constexpr std::string_view kMissingBody = "an async function to lower has no body";
constexpr std::string_view kMissingScope = "an async function to lower has no scope";
constexpr std::string_view kMissingSymbol = "a function name to lower has no symbol";

ScopeId required_scope(ScopeId id) {
  NUV_CHECK(id.is_some(), kMissingScope);
  return id;
}

// The body is detached so that it never hangs under two functions at once. The caller has to put
// it into a generator and give `function` a new body.
FunctionBody* take_body(Function& function) {
  NUV_CHECK(function.body != nullptr, kMissingBody);
  FunctionBody* body = function.body;
  function.body = nullptr;
  return body;
}

SymbolId required_symbol(const BindingIdentifier& id) {
  NUV_CHECK(id.symbol_id.is_some(), kMissingSymbol);
  return id.symbol_id;
}

FormalParameters* empty_params(FormalParameterKind kind, Allocator& allocator) {
  FormalParameters params;
  params.kind = kind;
  params.items = ArenaVec<FormalParameter>(allocator);
  return alloc_node(allocator, params);
}

FunctionBody* body_of(std::vector<Statement> statements, Allocator& allocator) {
  FunctionBody body;
  body.directives = ArenaVec<Directive>(allocator);
  body.statements = ArenaVec<Statement>::with_capacity_in(statements.size(), allocator);
  for (const Statement& statement : statements) body.statements.push(statement);
  return alloc_node(allocator, body);
}

Statement return_statement(Expression argument, TraverseCtx& ctx) {
  return Statement::from_return_statement(ctx.ast.alloc_return_statement(Span(), argument));
}

Expression call(Expression callee, std::vector<Expression> arguments, Allocator& allocator) {
  CallExpression node;
  node.callee = callee;
  node.arguments = ArenaVec<Argument>::with_capacity_in(arguments.size(), allocator);
  for (const Expression& argument : arguments)
    node.arguments.push(Argument::from_expression(argument));
  return Expression::from_call_expression(alloc_node(allocator, node));
}

Expression member(Expression object, std::string_view name, Allocator& allocator) {
  IdentifierName property;
  property.name = Ident(name);
  return build_static_member_expression(Span(), object, false, property, allocator);
}

Expression this_expression(Allocator& allocator) {
  return Expression::from_this_expression(alloc_node(allocator, ThisExpression{}));
}

// `arguments` as the code at the current scope sees it.
Expression arguments_reference(TraverseCtx& ctx) {
  const Ident name("arguments");
  // The symbol is looked up rather than assumed, so a variable that the program itself named
  // `arguments` in an enclosing scope gets the reference.
  const SymbolId symbol = ctx.scoping.scoping().find_binding(ctx.current_scope_id(), name);
  return Expression::from_identifier_reference(ctx.create_ident_reference(name, symbol));
}

// The name symbol's flags follow the function: no async/generator mark, the
// expression-name mark on expressions.
void sync_name_flags(const Function& function, TraverseCtx& ctx) {
  // An anonymous function has no symbol to update.
  if (!function.id.has_value()) return;
  SymbolFlags& flags = ctx.scoping.scoping().symbol_flags_mut(required_symbol(*function.id));
  // Both marks are cleared before one is possibly set again, because a name can pass from a
  // function expression to a declaration during lowering, as in `wrap_function_expression`.
  flags &= ~(SymbolFlags::FunctionExpressionName | SymbolFlags::AsyncOrGenerator);
  if (function.type == FunctionType::FunctionExpression ||
      function.type == FunctionType::TSEmptyBodyFunctionExpression) {
    flags |= SymbolFlags::FunctionExpressionName;
  }
}

// `child` now hangs under `parent`, which inherits its direct-eval mark.
void reparent(ScopeId child, ScopeId parent, TraverseCtx& ctx) {
  semantic::Scoping& scoping = ctx.scoping.scoping();
  scoping.set_scope_parent_id(child, parent);
  // A direct `eval` in the body can reach names in the scopes around it, so a newly inserted
  // parent must carry the mark as well. It is passed up one level only.
  if (intersects(scoping.scope_flags(child), ScopeFlags::DirectEval)) {
    scoping.scope_flags_mut(parent) |= ScopeFlags::DirectEval;
  }
}

// True when at least one placeholder would be made, that is when the function's `length` is not 0.
// `(a, b = 1)` gives true, while `()`, `(a = 1, b)` and `(...rest)` give false; a rest parameter
// is not among the items.
bool needs_placeholders(const FormalParameters& params) {
  return !params.items.empty() && params.items[0].initializer == nullptr;
}

Function* new_function(FunctionType type, std::optional<BindingIdentifier> id,
                       FormalParameters* params, FunctionBody* body, ScopeId scope,
                       Allocator& allocator) {
  Function function;
  function.type = type;
  function.id = id;
  function.params = params;
  function.body = body;
  function.scope_id = scope;
  return alloc_node(allocator, function);
}

// A default value whose evaluation cannot observe where the parameters live.
bool is_simple_default(const Expression& value) {
  switch (value.kind()) {
    case ExpressionKind::BooleanLiteral:
    case ExpressionKind::NullLiteral:
    case ExpressionKind::NumericLiteral:
    case ExpressionKind::BigIntLiteral:
    case ExpressionKind::StringLiteral:
    // Evaluating a function literal only creates the function and runs nothing of its body, so it
    // cannot throw here.
    case ExpressionKind::ArrowFunctionExpression:
    case ExpressionKind::FunctionExpression:
      return true;
    case ExpressionKind::IdentifierReference:
      // Reading any other name may throw, for instance when the variable is not yet initialized,
      // so it does not count as simple.
      return value.as_identifier_reference()->name.as_str() == "undefined";
    default:
      return false;
  }
}

// Moves the bindings of parameter patterns into `target`; functions and
// classes in default values are re-hung under it without being entered.
class AsyncBodyScopeMover : public GeneratedVisitor<AsyncBodyScopeMover, true> {
 public:
  using Base = GeneratedVisitor<AsyncBodyScopeMover, true>;

  AsyncBodyScopeMover(ScopeId target, TraverseCtx& ctx) : target_(target), ctx_(ctx) {}

  template <typename F>
  void nest(F&& fn) {
    nesting_.run(fn);
  }

  // The symbol itself is kept and only the scope that holds it changes, so references to the
  // parameter stay valid.
  void visit_binding_identifier(BindingIdentifier& id) {
    const SymbolId symbol = required_symbol(id);
    semantic::Scoping& scoping = ctx_.scoping.scoping();
    scoping.move_binding(scoping.symbol_scope_id(symbol), target_, symbol);
  }
  // The function's own parameters and locals belong to its own scope and must stay there; changing
  // the parent link of that scope is enough. The same goes for arrows below.
  void visit_function(Function& function) {
    ctx_.scoping.scoping().set_scope_parent_id(required_scope(function.scope_id), target_);
  }
  void visit_arrow_function_expression(ArrowFunctionExpression& arrow) {
    ctx_.scoping.scoping().set_scope_parent_id(required_scope(arrow.scope_id), target_);
  }
  void visit_class(Class& klass) {
    // Decorators are evaluated outside the class scope, so they are visited like any other part of
    // the default value, whereas the class itself is only re-hung.
    for (Decorator& decorator : klass.decorators) visit_decorator(decorator);
    ctx_.scoping.scoping().set_scope_parent_id(required_scope(klass.scope_id), target_);
  }
  void visit_ts_type_annotation(TSTypeAnnotation&) {}

  // Meant for parameters that stay on the outer function. The rest parameter is stored apart from
  // the items and needs its own visit, otherwise its binding would be left in the generator's
  // scope.
  void move_params(FormalParameters& params) {
    for (FormalParameter& param : params.items) {
      visit_binding_pattern_kind(param.pattern);
      if (param.initializer != nullptr) visit_expression(*param.initializer);
    }
    if (params.rest != nullptr) visit_binding_pattern_kind(params.rest->rest.argument);
  }

 private:
  ScopeId target_;
  TraverseCtx& ctx_;
  NestingBudget nesting_;
};

}  // namespace

EnclosingFunction find_enclosing_function(const TraverseCtx& ctx, bool pass_arrows) {
  const auto ancestors = ctx.ancestry.ancestors();
  // The walk goes from the innermost ancestor outwards, so the nearest function wins. Only body
  // positions match: code in a parameter default is not counted as inside the function that owns
  // the parameter. With `pass_arrows` set, arrows are skipped and the function around them is
  // found. An empty result means no function encloses the node.
  for (size_t i = ancestors.size(); i-- > 0;) {
    if (ancestors[i].type == AncestorType::FunctionBody) {
      return {static_cast<const Function*>(ancestors[i].node), nullptr};
    }
    if (!pass_arrows && ancestors[i].type == AncestorType::ArrowFunctionExpressionBody) {
      return {nullptr, static_cast<const ArrowFunctionExpression*>(ancestors[i].node)};
    }
  }
  return {};
}

bool is_method_parent(const TraverseCtx& ctx) {
  const traverse::Ancestor& parent = ctx.ancestry.parent();
  if (parent.type == AncestorType::MethodDefinitionValue) return true;
  // Both `{ m() {} }` and `{ m: function () {} }` put the function in the value position; the
  // property's `method` flag tells them apart.
  if (parent.type == AncestorType::ObjectPropertyValue) {
    return static_cast<const ObjectProperty*>(parent.node)->method;
  }
  return false;
}

// `generators_` decides whether this instance takes async generators or ordinary async functions,
// so one instance never handles both. Signatures without a body and `declare` functions have
// nothing to run and are left alone.
bool AsyncToGenerator::handles(const Function& function) const {
  return function.async && function.generator == generators_ &&
         (function.type == FunctionType::FunctionDeclaration ||
          function.type == FunctionType::FunctionExpression) &&
         function.body != nullptr && !function.declare;
}

// --- Builders

Expression AsyncToGenerator::create_helper_call(FormalParameters* params, FunctionBody* body,
                                                ScopeId scope, TraverseCtx& ctx) const {
  // `scope` is the scope that the body was analyzed with. Handing it to the generator unchanged
  // keeps the local bindings valid; the caller has to correct its parent link when it adds
  // functions around the generator.
  Allocator& allocator = ctx.ast.allocator();
  Function* generator =
      new_function(FunctionType::FunctionExpression, std::nullopt, params, body, scope, allocator);
  generator->generator = true;
  return call(HelperLoader::load(helper_, ctx), {Expression::from_function_expression(generator)},
              allocator);
}

// Stands in for the original parameters so that the function's `length` stays the same. Counting
// stops at the first default, as `length` does: `(a, b = 1, c)` gives one placeholder, and a rest
// parameter gives none.
FormalParameters* AsyncToGenerator::create_placeholder_params(const FormalParameters& params,
                                                              ScopeId scope, TraverseCtx& ctx) {
  Allocator& allocator = ctx.ast.allocator();
  size_t count = 0;
  while (count < params.items.len() && params.items[count].initializer == nullptr) ++count;
  FormalParameters* result = empty_params(FormalParameterKind::FormalParameter, allocator);
  result->items = ArenaVec<FormalParameter>::with_capacity_in(count, allocator);
  for (size_t i = 0; i < count; ++i) {
    // Each placeholder gets a unique name and is registered in `scope`, which must be the scope of
    // the function that will own the list.
    const BoundIdentifier binding =
        ctx.generate_binding_with_span(ctx.generate_uid_name("x"), params.items[i].span, scope,
                                       SymbolFlags::FunctionScopedVariable);
    FormalParameter param;
    param.span = params.items[i].span;
    param.decorators = ArenaVec<Decorator>(allocator);
    param.pattern = binding.create_binding_pattern(ctx.ast);
    result->items.push(param);
  }
  return result;
}

// Builds `return ref.apply(this, arguments)`. Passing `arguments` rather than the placeholders
// means that arguments beyond the placeholder count, such as those for defaults or a rest
// parameter, still arrive.
Statement AsyncToGenerator::create_apply_call_statement(const BoundIdentifier& ref,
                                                        TraverseCtx& ctx) {
  Allocator& allocator = ctx.ast.allocator();
  const Expression apply =
      member(ref.create_read_expression(ctx.scoping, ctx.ast), "apply", allocator);
  return return_statement(
      call(apply, {this_expression(allocator), arguments_reference(ctx)}, allocator), ctx);
}

Statement AsyncToGenerator::create_ref_declaration(const BoundIdentifier& ref,
                                                   FormalParameters* params, FunctionBody* body,
                                                   ScopeId scope, TraverseCtx& ctx) const {
  return build_variable_declaration_statement(ref, create_helper_call(params, body, scope, ctx),
                                              ctx.ast.allocator());
}

// Turns a property key into text usable as an identifier. `a-b c` becomes `aB_c`: the hyphen is
// dropped and capitalizes the `b`, and the space becomes an underscore. A valid name that is not
// reserved is returned as it is.
std::string AsyncToGenerator::identifier_from_key(std::string_view key) {
  if (is_identifier_name(key) && !is_reserved_keyword(key)) return std::string(key);
  std::string out;
  out.reserve(key.size() + 1);
  bool capitalize = false;
  bool first = true;
  for (size_t i = 0; i < key.size();) {
    const size_t start = i;
    const char32_t c = utf8::decode(key, &i);
    // The first character is kept only if it can start an identifier and is dropped otherwise,
    // without capitalizing what follows: `3d` becomes `d`, and `-a` becomes `a`.
    if (first) {
      first = false;
      if (is_identifier_start(c)) out.append(key.substr(start, i - start));
      continue;
    }
    if (c == ' ') {
      out.push_back('_');
      continue;
    }
    if (!is_identifier_part(c)) {
      capitalize = true;
      continue;
    }
    // Only ASCII letters are raised; another valid character is copied as it stands and still ends
    // the pending capital.
    if (capitalize && c >= 'a' && c <= 'z') {
      out.push_back(char(c - 'a' + 'A'));
    } else {
      out.append(key.substr(start, i - start));
    }
    capitalize = false;
  }
  // A key with no usable character, such as `1`, leaves nothing and yields `_`. A reserved word
  // gets a leading underscore, so `default` becomes `_default`.
  if (out.empty()) return "_";
  if (is_reserved_keyword(out)) out.insert(out.begin(), '_');
  return out;
}

namespace {

// A name written in parentheses (`(a) = f`) is no plain name, and the
// function assigned to it takes no name; `node` holds the target.
bool name_target(const IdentifierReference* id, Span node, std::optional<Ident>* name) {
  if (id == nullptr) return false;
  // The spans reveal the parentheses: in `(a) = f` the node starts at 0 and the name at 1, so no
  // name is set, while in `a = f` both start at 0. A node with an empty span has no source
  // position to compare, and its name is accepted.
  if (!(node.end > node.start && node.start < id->span.start)) *name = id->name;
  return true;
}

std::optional<Ident> key_name(const PropertyKey& key, const TraverseCtx& ctx) {
  // The `#` is part of the function's name. It also makes the text an invalid identifier, so
  // `create_named_function` will use the object form for it.
  if (const PrivateIdentifier* private_name = key.as_private_identifier()) {
    std::string text = "#";
    text.append(private_name->name.as_str());
    return Ident::from_in(text, ctx.ast.allocator());
  }
  const std::optional<CowStr> name = static_name(key);
  if (!name.has_value()) return std::nullopt;
  return Ident::from_in(name->as_str(), ctx.ast.allocator());
}

}  // namespace

std::optional<Ident> AsyncToGenerator::derive_function_name(const TraverseCtx& ctx) {
  // The name reaches through parentheses around the function.
  size_t level = 0;
  while (ctx.ancestry.ancestor(level).type == AncestorType::ParenthesizedExpressionExpression) {
    ++level;
  }
  // From here the nearest ancestor that is not a parenthesis decides the name. The result is empty
  // where the position gives the function no name, for example as a call argument.
  const traverse::Ancestor& parent = ctx.ancestry.ancestor(level);
  std::optional<Ident> name;
  switch (parent.type) {
    case AncestorType::VariableDeclaratorInit: {
      const auto* declarator = static_cast<const VariableDeclarator*>(parent.node);
      if (const BindingIdentifier* id = get_binding_identifier(declarator->id)) name = id->name;
      break;
    }
    case AncestorType::ObjectPropertyValue: {
      const auto* property = static_cast<const ObjectProperty*>(parent.node);
      if (property->method) break;
      name = key_name(property->key, ctx);
      // `__proto__: value` sets the prototype and names nothing.
      if (!property->computed && name.has_value() && name->as_str() == "__proto__") name.reset();
      break;
    }
    case AncestorType::PropertyDefinitionValue: {
      const auto* field = static_cast<const PropertyDefinition*>(parent.node);
      name = key_name(field->key, ctx);
      break;
    }
    case AncestorType::AssignmentExpressionRight: {
      const auto* assignment = static_cast<const AssignmentExpression*>(parent.node);
      // Compound arithmetic assignments name nothing.
      switch (assignment->operator_) {
        case AssignmentOperator::Assign:
        case AssignmentOperator::LogicalAnd:
        case AssignmentOperator::LogicalOr:
        case AssignmentOperator::LogicalNullish:
          name_target(assignment->left.as_assignment_target_identifier(), assignment->span, &name);
          break;
        default:
          break;
      }
      break;
    }
    case AncestorType::AssignmentTargetWithDefaultInit: {
      const auto* target = static_cast<const AssignmentTargetWithDefault*>(parent.node);
      name_target(target->binding.as_assignment_target_identifier(), target->span, &name);
      break;
    }
    // This is the shorthand default in a destructuring assignment, as in `({ a = async () => {} }
    // = o)`, where the function is named `a`.
    case AncestorType::AssignmentTargetPropertyIdentifierInit:
      name = static_cast<const AssignmentTargetPropertyIdentifier*>(parent.node)->binding.name;
      break;
    case AncestorType::AssignmentPatternRight: {
      const auto* pattern = static_cast<const AssignmentPattern*>(parent.node);
      if (const BindingIdentifier* id = pattern->left.as_binding_identifier()) name = id->name;
      break;
    }
    case AncestorType::FormalParameterInitializer: {
      const auto* param = static_cast<const FormalParameter*>(parent.node);
      if (const BindingIdentifier* id = param->pattern.as_binding_identifier()) name = id->name;
      break;
    }
    case AncestorType::ExportDefaultDeclarationDeclaration:
      // `default` is a reserved word and cannot be bound, so the name reaches the function through
      // the object form in `create_named_function`.
      name = Ident("default");
      break;
    default:
      break;
  }
  return name;
}

Expression AsyncToGenerator::create_named_function(std::optional<Ident> name,
                                                   FormalParameters* params, FunctionBody* body,
                                                   ScopeId scope, TraverseCtx& ctx) {
  Allocator& allocator = ctx.ast.allocator();
  // `eval` and `arguments` pass as identifiers but cannot be function names in strict code, and a
  // function named `arguments` would be confused with the object that the forwarding body reads.
  const bool binds_name = name.has_value() && is_identifier_name(name->as_str()) &&
                          !is_reserved_keyword(name->as_str()) && name->as_str() != "eval" &&
                          name->as_str() != "arguments";
  std::optional<BindingIdentifier> id;
  if (binds_name) {
    // Binding the name in the function's own scope cannot capture a reference from the program's
    // code: both callers pass a body that only forwards, and the original body sits in the
    // generator outside this function.
    id = ctx.generate_binding(*name, scope, SymbolFlags::Function).create_binding_identifier();
  }
  Function* function =
      new_function(FunctionType::FunctionExpression, id, params, body, scope, allocator);
  sync_name_flags(*function, ctx);
  const Expression expression = Expression::from_function_expression(function);
  if (!name.has_value() || binds_name) return expression;
  // A name that cannot be a binding is given as the language gives it, by
  // the property that holds the function: `{ "3": function () {} }["3"]`.
  const Atom text(name->as_str());
  ObjectProperty* property = ctx.ast.alloc_object_property(
      Span(), PropertyKind::Init,
      PropertyKey::from_string_literal(ctx.ast.alloc_string_literal(Span(), text)), expression,
      false, false, false);
  ObjectExpression* object =
      ctx.ast.alloc_object_expression_single(ObjectPropertyKind::from_object_property(property));
  return build_computed_member_expression(
      Span(), Expression::from_object_expression(object), false,
      Expression::from_string_literal(ctx.ast.alloc_string_literal(Span(), text)), allocator);
}

// --- Methods

void AsyncToGenerator::transform_function_body(Function& function, TraverseCtx& ctx) const {
  // Overload signatures and other methods without a body are left unchanged.
  if (function.body == nullptr) return;
  FunctionBody* body = take_body(function);
  Allocator& allocator = ctx.ast.allocator();
  // Parameters that can throw while they are bound (a non-trivial default,
  // or a pattern that destructures the argument) move into the generator,
  // where the helper turns the throw into a rejection.
  bool non_simple = function.params->rest != nullptr &&
                    function.params->rest->rest.argument.as_binding_identifier() == nullptr;
  for (const FormalParameter& param : function.params->items) {
    if (param.initializer != nullptr && !is_simple_default(*param.initializer)) non_simple = true;
    if (param.pattern.as_binding_identifier() == nullptr) non_simple = true;
  }
  const ScopeId old_scope = required_scope(function.scope_id);
  const ScopeId scope =
      ctx.scoping.create_child_scope(ctx.current_scope_id(), ScopeFlags::Function);
  // The method takes the fresh scope, and its old scope goes with the body to the generator and
  // hangs below the new one. A parameter that stays on the method therefore has to be moved
  // between the two.
  function.scope_id = scope;
  reparent(old_scope, scope, ctx);

  Expression result;
  if (non_simple) {
    FormalParameters* params = function.params;
    // The real parameters go with the body, whose scope already holds their bindings. `m({ a }) {
    // ... }` becomes `m(_x) { return helper(function* ({ a }) { ... }).apply(this, arguments); }`.
    function.params = create_placeholder_params(*params, scope, ctx);
    function.params->kind = params->kind;
    const Expression helper_call = create_helper_call(params, body, old_scope, ctx);
    result =
        call(member(helper_call, "apply", allocator),
             {this_expression(allocator), ctx.create_unbound_ident_expression(Ident("arguments"))},
             allocator);
  } else {
    // Here the parameters stay on the method and the generator reads them as closure variables, so
    // their bindings must leave the old scope. The generator then needs no parameters, and `m(a)`
    // returns `helper(function* () { ... })()`.
    AsyncBodyScopeMover(scope, ctx).move_params(*function.params);
    result = call(create_helper_call(empty_params(FormalParameterKind::FormalParameter, allocator),
                                     body, old_scope, ctx),
                  {}, allocator);
  }
  function.body = body_of({return_statement(result, ctx)}, allocator);
  // The method now returns the helper's promise itself. Its flags are cleared before
  // `sync_name_flags` brings the name symbol in line.
  function.async = false;
  function.generator = false;
  sync_name_flags(function, ctx);
}

// --- Declarations

void AsyncToGenerator::exit_statement(Statement& statement, TraverseCtx& ctx) const {
  // A declaration may stand alone or inside a named or default export, so all three are unwrapped
  // before `handles` is asked.
  Function* function = statement.as_function_declaration();
  if (function == nullptr) {
    if (ExportNamedDeclaration* named = statement.as_export_named_declaration()) {
      function = named->declaration.as_function_declaration();
    } else if (ExportDefaultDeclaration* default_ = statement.as_export_default_declaration()) {
      function = default_->declaration.as_function_declaration();
    }
  }
  if (function == nullptr || !handles(*function)) return;
  Function* companion = transform_statement(*function, ctx);
  // The companion goes after the whole statement rather than inside the export, so it is not
  // exported. As a function declaration it is hoisted, and the original can call it from the
  // start.
  ctx.state->statement_injector.insert_after(statement,
                                             Statement::from_function_declaration(companion));
}

// Splits `async function f(a) { ... }` into `function f(_x) { return _f.apply(this, arguments); }`
// and the returned companion `function _f() { _f = helper(function* (a) { ... }); return
// _f.apply(this, arguments); }`. The generator is thus wrapped on the first call, not when the
// module loads, so `f` can be called before its place in the source is reached.
Function* AsyncToGenerator::transform_statement(Function& function, TraverseCtx& ctx) const {
  Allocator& allocator = ctx.ast.allocator();
  semantic::Scoping& scoping = ctx.scoping.scoping();
  const ScopeId old_scope = required_scope(function.scope_id);
  const ScopeId current = ctx.current_scope_id();
  const ScopeId scope = ctx.scoping.create_child_scope(current, ScopeFlags::Function);
  function.scope_id = scope;
  FunctionBody* body = take_body(function);
  FormalParameters* params = function.params;
  function.params = create_placeholder_params(*params, scope, ctx);

  // A sloppy block function is visible in the enclosing function, so its
  // generator's binding goes there too.
  ScopeId ref_scope = current;
  constexpr ScopeFlags kNotPlainBlock = ScopeFlags::StrictMode | ScopeFlags::Top |
                                        ScopeFlags::Function | ScopeFlags::StaticBlock |
                                        ScopeFlags::NamespaceBody;
  if (ctx.state->source_type.is_javascript() &&
      !intersects(scoping.scope_flags(current), kNotPlainBlock)) {
    const ScopeId hoist = ctx.current_hoist_scope_id();
    // The name moves to the hoist scope only if that scope has no binding of the same name;
    // otherwise the existing one would be displaced.
    if (function.id.has_value() && !scoping.scope_has_binding(hoist, function.id->name)) {
      scoping.move_binding(current, hoist, required_symbol(*function.id));
    }
    ref_scope = hoist;
  }
  // A default export may have no name, and the companion is then named from `ref`.
  const Ident base = function.id.has_value() ? function.id->name : Ident("ref");
  const BoundIdentifier ref =
      ctx.generate_binding(ctx.generate_uid_name(base.as_str()), ref_scope, SymbolFlags::Function);

  function.async = false;
  function.generator = false;
  sync_name_flags(function, ctx);
  function.body = body_of({create_apply_call_statement(ref, ctx)}, allocator);

  const Expression helper_call = create_helper_call(params, body, old_scope, ctx);
  // The companion assigns over its own name, so after the first call `_f` holds the helper's
  // result and this code does not run again.
  const Statement assign = Statement::from_expression_statement([&] {
    ExpressionStatement node;
    node.expression = build_assignment_to_binding(ref, helper_call, ctx);
    return alloc_node(allocator, node);
  }());
  const ScopeId companion_scope = ctx.scoping.create_child_scope(current, ScopeFlags::Function);
  // The generator is created inside the companion, so the old scope must hang below the
  // companion's scope, not below that of the original function.
  reparent(old_scope, companion_scope, ctx);
  Function* companion =
      new_function(FunctionType::FunctionDeclaration, ref.create_binding_identifier(),
                   empty_params(FormalParameterKind::FormalParameter, allocator),
                   body_of({assign, create_apply_call_statement(ref, ctx)}, allocator),
                   companion_scope, allocator);
  sync_name_flags(*companion, ctx);
  return companion;
}

// --- Expressions

Expression AsyncToGenerator::wrap_function_expression(Function& function, TraverseCtx& ctx) const {
  Allocator& allocator = ctx.ast.allocator();
  semantic::Scoping& scoping = ctx.scoping.scoping();
  FunctionBody* body = take_body(function);
  FormalParameters* params = function.params;
  function.params = empty_params(FormalParameterKind::FormalParameter, allocator);
  const ScopeId old_scope = required_scope(function.scope_id);
  // The name the function takes from where it stands is kept by the inner
  // function; the helper's result would have none.
  const std::optional<Ident> derived_name =
      function.id.has_value() ? std::nullopt : derive_function_name(ctx);
  // With no name and a `length` of 0 there is nothing to preserve, so the helper call replaces the
  // function directly without a wrapper.
  if (!function.id.has_value() && !derived_name.has_value() && !needs_placeholders(*params)) {
    return create_helper_call(params, body, old_scope, ctx);
  }

  const ScopeId outer =
      ctx.scoping.create_child_scope(ctx.current_scope_id(), ScopeFlags::Function);
  // The existing node is reused as the wrapper, so it takes the outer scope while its former scope
  // stays with the body.
  function.scope_id = outer;
  reparent(old_scope, outer, ctx);
  std::optional<BindingIdentifier> name = function.id;
  Ident base("ref");
  if (name.has_value()) {
    const SymbolId symbol = required_symbol(*name);
    // The name is lifted into the wrapper's scope, where the inner declaration will bind it. The
    // generator's scope lies below that one, so recursive calls by name still resolve. The flags
    // are replaced as a whole, since the name no longer belongs to a function expression.
    scoping.move_binding(scoping.symbol_scope_id(symbol), outer, symbol);
    scoping.symbol_flags_mut(symbol) = SymbolFlags::Function;
    base = name->name;
  }
  const BoundIdentifier ref = ctx.generate_binding(ctx.generate_uid_name(base.as_str()), outer,
                                                   SymbolFlags::FunctionScopedVariable);
  const ScopeId inner_scope = ctx.scoping.create_child_scope(outer, ScopeFlags::Function);
  FormalParameters* placeholders = create_placeholder_params(*params, inner_scope, ctx);
  FunctionBody* inner_body = body_of({create_apply_call_statement(ref, ctx)}, allocator);

  std::vector<Statement> wrapper;
  // For `async function f(a) {}` the wrapper body is `var _f = helper(function* (a) {}); function
  // f(_x) { return _f.apply(this, arguments); } return f;`, and the wrapper is called at once. The
  // variable must be set before the inner function is returned.
  wrapper.push_back(create_ref_declaration(ref, params, body, old_scope, ctx));
  if (name.has_value()) {
    Function* inner = new_function(FunctionType::FunctionDeclaration, name, placeholders,
                                   inner_body, inner_scope, allocator);
    sync_name_flags(*inner, ctx);
    wrapper.push_back(Statement::from_function_declaration(inner));
    const BoundIdentifier named = BoundIdentifier::from_binding_identifier(*name);
    wrapper.push_back(return_statement(named.create_read_expression(ctx.scoping, ctx.ast), ctx));
  } else {
    wrapper.push_back(return_statement(
        create_named_function(derived_name, placeholders, inner_body, inner_scope, ctx), ctx));
  }

  // The name now belongs to the inner declaration, so the wrapper has to be anonymous or the same
  // symbol would be declared twice.
  function.id.reset();
  function.async = false;
  function.generator = false;
  function.body = body_of(std::move(wrapper), allocator);
  CallExpression node;
  node.span = function.span;
  node.callee = Expression::from_function_expression(&function);
  node.arguments = ArenaVec<Argument>(allocator);
  // The call only creates functions, so it is marked pure and an unused one can be dropped.
  node.pure = true;
  return Expression::from_call_expression(alloc_node(allocator, node));
}

// `slot` is replaced in place. An `await` is judged by the function in `enclosing`, which must
// still carry its async flag, so the awaits of a body have to be converted before that function is
// lowered.
void AsyncToGenerator::transform_function_expression(Expression& slot, EnclosingFunction enclosing,
                                                     TraverseCtx& ctx) const {
  Allocator& allocator = ctx.ast.allocator();
  if (Function* function = slot.as_function_expression()) {
    if (handles(*function)) slot = wrap_function_expression(*function, ctx);
    return;
  }
  if (AwaitExpression* await = slot.as_await_expression()) {
    // A top-level `await` belongs to the module and has no generator to yield to.
    if (intersects(ctx.scoping.scoping().scope_flags(ctx.current_scope_id()), ScopeFlags::Top)) {
      return;
    }
    // An async generator keeps its `await` here, since a plain `yield` in it would hand a value to
    // the consumer.
    const bool async_body = enclosing.function != nullptr
                                ? enclosing.function->async && !enclosing.function->generator
                                : enclosing.arrow != nullptr && enclosing.arrow->async;
    if (!async_body) return;
    YieldExpression yield;
    yield.span = await->span;
    yield.argument = await->argument;
    slot = Expression::from_yield_expression(alloc_node(allocator, yield));
    return;
  }
  ArrowFunctionExpression* arrow = slot.as_arrow_function_expression();
  if (arrow == nullptr || !arrow->async) return;
  // An arrow may have a bare expression as its body, but a generator function needs a block, so
  // the body is normalized first.
  FunctionBody* body = wrap_expression_in_block(arrow->body, allocator);
  FormalParameters* params = arrow->params;
  params->kind = FormalParameterKind::FormalParameter;
  arrow->params = empty_params(FormalParameterKind::ArrowFormalParameters, allocator);
  const ScopeId arrow_scope = required_scope(arrow->scope_id);
  // The arrow's scope now belongs to a generator function, so it must stop being marked as an
  // arrow's scope.
  ctx.scoping.scoping().scope_flags_mut(arrow_scope) &= ~ScopeFlags::Arrow;

  const std::optional<Ident> name = derive_function_name(ctx);
  // The same shortcut as for function expressions: no name and no counted parameters means that
  // the helper call alone is enough.
  if (!name.has_value() && !needs_placeholders(*params)) {
    slot = create_helper_call(params, body, arrow_scope, ctx);
    return;
  }
  const ScopeId outer =
      ctx.scoping.create_child_scope(ctx.current_scope_id(), ScopeFlags::Function);
  reparent(arrow_scope, outer, ctx);
  const BoundIdentifier ref = ctx.generate_binding(ctx.generate_uid_name("ref"), outer,
                                                   SymbolFlags::FunctionScopedVariable);
  const ScopeId inner_scope = ctx.scoping.create_child_scope(outer, ScopeFlags::Function);
  FormalParameters* placeholders = create_placeholder_params(*params, inner_scope, ctx);
  // The inner function carries the derived name and the placeholder parameters, which the helper's
  // result would lack: `const g = async (a) => a` gives an inner `function g(_x)`.
  const Expression inner = create_named_function(
      name, placeholders, body_of({create_apply_call_statement(ref, ctx)}, allocator), inner_scope,
      ctx);
  // The wrapper keeps the generated variable private to this expression; calling it yields the
  // inner function, which takes the arrow's place.
  Function* wrapper =
      new_function(FunctionType::FunctionExpression, std::nullopt,
                   empty_params(FormalParameterKind::FormalParameter, allocator),
                   body_of({create_ref_declaration(ref, params, body, arrow_scope, ctx),
                            return_statement(inner, ctx)},
                           allocator),
                   outer, allocator);
  CallExpression node;
  node.span = arrow->span;
  node.callee = Expression::from_function_expression(wrapper);
  node.arguments = ArenaVec<Argument>(allocator);
  slot = Expression::from_call_expression(alloc_node(allocator, node));
}

}  // namespace nuv::transformer
