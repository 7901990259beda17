/*
 * Rewrites object spread and object rest into helper calls. A search for a rest comes first, and
 * the recursive rewriting then runs under the nesting budget in `budget_`. Declarations and
 * assignments are split on the spot, with `excluded_key_for` and `build_rest_value` supplying the
 * keys and the call. Parameters, catch clauses and loop heads get a `_ref`, and their pattern
 * moves into the body with its rest intact, so the moved statement must pass through the
 * declaration or assignment rewriting afterwards. `exit_program` must run last, since it emits the
 * key lists gathered in `excluded_declarators`.
 */
#include "nuv_transformer/es2018/object_rest_spread/object_rest_spread.h"

#include <string>
#include <string_view>

#include "absl/container/flat_hash_set.h"
#include "absl/container/inlined_vector.h"
#include "nuv_allocator/check/internal_error.h"
#include "nuv_allocator/nesting/nesting_budget.h"
#include "nuv_ast/bound_names/bound_names.h"
#include "nuv_ast/generated/visitor.h"
#include "nuv_diagnostics/diagnostic/nesting_too_deep.h"
#include "nuv_ecmascript/to_js_string/to_js_string.h"
#include "nuv_transformer/common/ast_builders.h"
#include "nuv_transformer/common/helper_loader.h"
#include "nuv_traverse/generated/ancestor_type.h"

namespace nuv::transformer {
namespace {

using namespace nuv::ast;  // NOLINT: node vocabulary
using traverse::AncestorType;

// `const` carries a second flag, so a temporary made for a `const` declaration is recorded as
// constant as well. `let` and the remaining kinds share the default.
SymbolFlags kind_flags(VariableDeclarationKind kind) {
  switch (kind) {
    case VariableDeclarationKind::Var:
      return SymbolFlags::FunctionScopedVariable;
    case VariableDeclarationKind::Const:
      return SymbolFlags::BlockScopedVariable | SymbolFlags::ConstVariable;
    default:
      return SymbolFlags::BlockScopedVariable;
  }
}

// Makes a new reference node at each call, so the source can be read in several places of the
// output without one node having two parents.
Expression read_source(const RestSource& source, TraverseCtx& ctx) {
  return Expression::from_identifier_reference(
      ctx.create_ident_reference(source.name, source.symbol));
}

Expression helper_call(Helper helper, std::vector<Expression> arguments, TraverseCtx& ctx) {
  Allocator& allocator = ctx.ast.allocator();
  CallExpression call;
  call.callee = HelperLoader::load(helper, ctx);
  call.arguments = ArenaVec<Argument>::with_capacity_in(arguments.size(), allocator);
  for (const Expression& argument : arguments)
    call.arguments.push(Argument::from_expression(argument));
  return Expression::from_call_expression(alloc_node(allocator, call));
}

Expression empty_object(TraverseCtx& ctx) {
  ObjectExpression object;
  object.properties = ArenaVec<ObjectPropertyKind>(ctx.ast.allocator());
  return Expression::from_object_expression(alloc_node(ctx.ast.allocator(), object));
}

Expression sequence_of(Span span, std::vector<Expression> items, TraverseCtx& ctx) {
  Allocator& allocator = ctx.ast.allocator();
  SequenceExpression sequence;
  sequence.span = span;
  sequence.expressions = ArenaVec<Expression>::with_capacity_in(items.size(), allocator);
  for (const Expression& item : items) sequence.expressions.push(item);
  return Expression::from_sequence_expression(alloc_node(allocator, sequence));
}

Expression assign(AssignmentTarget target, Expression value, TraverseCtx& ctx) {
  AssignmentExpression assignment;
  assignment.operator_ = AssignmentOperator::Assign;
  assignment.left = target;
  assignment.right = value;
  return Expression::from_assignment_expression(alloc_node(ctx.ast.allocator(), assignment));
}

VariableDeclarator declarator_of(BindingPatternKind id, Expression init) {
  VariableDeclarator declarator;
  declarator.id = id;
  declarator.init = init;
  return declarator;
}

// Gives an empty id when the reference was never registered, so a `RestSource` may carry a name
// without a symbol.
SymbolId reference_symbol(const IdentifierReference& reference, TraverseCtx& ctx) {
  if (reference.reference_id.is_none()) return SymbolId();
  return ctx.scoping.scoping().get_reference(reference.reference_id).symbol_id;
}

ScopeId required_scope(ScopeId id) {
  NUV_CHECK(id.is_some(), kUnwrapNone);
  return id;
}

}  // namespace

// --- Object spread

void ObjectRestSpread::transform_object_expression(Expression& slot, TraverseCtx& ctx) {
  // For example, `{a, ...b, c}` collects `a` in `run`, closes it into `objectSpread2({a})`,
  // appends `b` to that call, and after the loop closes `c` around it:
  // `objectSpread2(objectSpread2({a}, b), {}, {c})`. A literal without a spread is left alone.
  ObjectExpression* object = slot.as_object_expression();
  NUV_CHECK(object != nullptr, kUnreachable);
  bool any_spread = false;
  for (const ObjectPropertyKind& property : object->properties) {
    if (property.as_spread_property() != nullptr) {
      any_spread = true;
      break;
    }
  }
  if (!any_spread) return;
  Allocator& allocator = ctx.ast.allocator();
  // The list is taken aside and the old node gets an empty one, since the properties now belong to
  // the literals built from the runs.
  const ArenaVec<ObjectPropertyKind> properties = object->properties;
  object->properties = ArenaVec<ObjectPropertyKind>(allocator);
  CallExpression* call = nullptr;
  ArenaVec<ObjectPropertyKind> run(allocator);
  for (const ObjectPropertyKind& property : properties) {
    if (SpreadElement* spread = property.as_spread_property()) {
      // Closing even an empty run leaves `call` non-null, so the push below has a call to add to.
      // `{...b}` starts as `objectSpread2({})` and ends as `objectSpread2({}, b)`.
      close_property_run(call, run, ctx);
      call->arguments.push(Argument::from_expression(spread->argument));
    } else {
      run.push(property);
    }
  }
  // Properties after the last spread are still open here. `call` cannot be null, because a literal
  // without a spread has already returned.
  if (!run.empty()) close_property_run(call, run, ctx);
  call->span = object->span;
  slot = Expression::from_call_expression(call);
}

// Turns `run` into a literal, empties it, and replaces `call` with a new call whose first argument
// is the earlier call, or the literal if there was none. The first argument is thus never a spread
// operand. `{...a, ...b}` gives `objectSpread2(objectSpread2({}, a), b)`.
void ObjectRestSpread::close_property_run(CallExpression*& call, ArenaVec<ObjectPropertyKind>& run,
                                          TraverseCtx& ctx) {
  Allocator& allocator = ctx.ast.allocator();
  ObjectExpression object;
  object.properties = run;
  const Expression built = Expression::from_object_expression(alloc_node(allocator, object));
  const bool had_properties = !run.empty();
  run = ArenaVec<ObjectPropertyKind>(allocator);
  CallExpression next;
  next.callee = HelperLoader::load(Helper::ObjectSpread2, ctx);
  // Four is the most that can come together: the earlier call, an empty literal, the run, and the
  // spread argument that the caller pushes afterwards.
  next.arguments = ArenaVec<Argument>::with_capacity_in(4, allocator);
  if (call == nullptr) {
    next.arguments.push(Argument::from_expression(built));
  } else {
    next.arguments.push(Argument::from_expression(Expression::from_call_expression(call)));
    // An empty run adds nothing, so the next spread becomes the second argument. A run with
    // properties comes third, behind an empty literal.
    if (had_properties) {
      next.arguments.push(Argument::from_expression(empty_object(ctx)));
      next.arguments.push(Argument::from_expression(built));
    }
  }
  call = alloc_node(allocator, next);
}

// --- Shared rest builders

std::optional<Expression> ObjectRestSpread::excluded_key_for(PropertyKey& key, bool /*computed*/,
                                                             ArenaVec<VariableDeclarator>& temps,
                                                             bool& all_keys_literal, ScopeId scope,
                                                             SymbolFlags flags, TraverseCtx& ctx) {
  // Returns the key as a value for the excluded list, or nothing for a private name or a key that
  // is no expression. Keys with a fixed value become new literals: `a` gives 'a', and the number
  // `1` gives '1' through `to_js_string`. A bracketed name such as `[k]` is an expression with an
  // unknown value, so it takes the temporary path at the end.
  Allocator& allocator = ctx.ast.allocator();
  if (const IdentifierName* name = key.as_static_identifier()) {
    return Expression::from_string_literal(
        ctx.ast.alloc_string_literal(name->span, Atom(name->name.as_str())));
  }
  if (key.as_private_identifier() != nullptr || !key.is_expression()) return std::nullopt;
  const Expression expression = key.to_expression();
  if (const StringLiteral* string = expression.as_string_literal()) {
    StringLiteral* copy = ctx.ast.alloc_string_literal(string->span, string->value);
    copy->lone_surrogates = string->lone_surrogates;
    return Expression::from_string_literal(copy);
  }
  // A template without substitutions has a fixed value, so it counts as a literal key and is
  // copied with its single quasi.
  if (const TemplateLiteral* tpl = expression.as_template_literal();
      tpl != nullptr && tpl->expressions.empty() && tpl->quasis.len() == 1) {
    ArenaVec<TemplateElement> quasis = ArenaVec<TemplateElement>::with_capacity_in(1, allocator);
    quasis.push(tpl->quasis[0]);
    return Expression::from_template_literal(
        template_literal_from_quasis(tpl->span, quasis, allocator));
  }
  switch (expression.kind()) {
    case ExpressionKind::BooleanLiteral:
    case ExpressionKind::NullLiteral:
    case ExpressionKind::NumericLiteral:
    case ExpressionKind::BigIntLiteral:
    case ExpressionKind::RegExpLiteral:
      // When no text comes back, the key is treated as an unknown one and goes through a temporary
      // below.
      if (std::optional<CowStr> text = to_js_string(expression)) {
        return Expression::from_string_literal(ctx.ast.alloc_string_literal(
            expression.span(), Atom::from_in(text->as_str(), allocator)));
      }
      break;
    default:
      break;
  }
  // Any other key is converted once, where the pattern evaluates it, into
  // a temporary that the excluded keys read: `[_k = _toPropertyKey(k())]`.
  all_keys_literal = false;
  // The caller chooses where the temporary lives and must declare what ends up in `temps`. The
  // declarator pushed there has no initializer, because the value arrives through the assignment
  // placed in the key.
  const BoundIdentifier temp = ctx.generate_uid_based_on_node(expression, scope, flags);
  key = PropertyKey::from_expression(assign(temp.create_write_target(ctx.scoping, ctx.ast),
                                            helper_call(Helper::ToPropertyKey, {expression}, ctx),
                                            ctx));
  VariableDeclarator declarator;
  declarator.id = temp.create_binding_pattern(ctx.ast);
  temps.push(declarator);
  return temp.create_read_expression(ctx.scoping, ctx.ast);
}

// Builds the value that the rest target receives. With fixed keys, `{a, ...r} = x` in a function
// gives `objectWithoutProperties(x, _excluded)`, where `_excluded` holds `['a']`. The source is
// read by name, so it must be a variable that still has the destructured value.
Expression ObjectRestSpread::build_rest_value(const RestInfo& info, const RestSource& source,
                                              TraverseCtx& ctx) {
  Allocator& allocator = ctx.ast.allocator();
  // With nothing to exclude, `{...r} = x` becomes `extends({}, (objectDestructuringEmpty(x), x))`.
  // The sequence runs the check on the source first and then hands over the source itself.
  if (info.has_no_properties) {
    const Expression check =
        helper_call(Helper::ObjectDestructuringEmpty, {read_source(source, ctx)}, ctx);
    return helper_call(
        Helper::Extends,
        {empty_object(ctx), sequence_of(Span(), {check, read_source(source, ctx)}, ctx)}, ctx);
  }
  ArrayExpression array;
  array.elements =
      ArenaVec<ArrayExpressionElement>::with_capacity_in(info.excluded_keys.size(), allocator);
  for (const Expression& key : info.excluded_keys) {
    array.elements.push(ArrayExpressionElement::from_expression(key));
  }
  Expression keys = Expression::from_array_expression(alloc_node(allocator, array));
  const ScopeId root = semantic::Scoping::root_scope_id();
  // Fixed keys give the same list at each evaluation, so inside a function or block the array
  // moves to a `const` in the root scope and is built once. At the root scope itself it is written
  // in place.
  if (info.all_keys_literal && ctx.current_scope_id() != root) {
    const Ident name = ctx.generate_uid_name("excluded");
    const BoundIdentifier binding = ctx.generate_binding(
        name, root, SymbolFlags::BlockScopedVariable | SymbolFlags::ConstVariable);
    // Only queued here; the name read on the next line stays undeclared until `exit_program` has
    // run.
    excluded_declarators.push_back(declarator_of(binding.create_binding_pattern(ctx.ast), keys));
    keys = binding.create_read_expression(ctx.scoping, ctx.ast);
  } else if (!info.all_keys_literal) {
    // With a computed key the array depends on run-time values, so it has to stay where the key
    // temporaries have been assigned. The result looks like `['a', _k].map(toPropertyKey)`.
    IdentifierName map;
    map.name = Ident("map");
    CallExpression call;
    call.callee = build_static_member_expression(Span(), keys, false, map, allocator);
    call.arguments = ArenaVec<Argument>::with_capacity_in(1, allocator);
    call.arguments.push(Argument::from_expression(HelperLoader::load(Helper::ToPropertyKey, ctx)));
    keys = Expression::from_call_expression(alloc_node(allocator, call));
  }
  return helper_call(Helper::ObjectWithoutProperties, {read_source(source, ctx), keys}, ctx);
}

// Joins the queued key lists into one `const` declaration at the program's head. Clearing the
// vector afterwards keeps a second call from declaring the same names again, and a program without
// lists gets no empty declaration.
void ObjectRestSpread::exit_program(TraverseCtx& ctx) {
  if (excluded_declarators.empty()) return;
  Allocator& allocator = ctx.ast.allocator();
  auto declarators =
      ArenaVec<VariableDeclarator>::with_capacity_in(excluded_declarators.size(), allocator);
  for (const VariableDeclarator& declarator : excluded_declarators) declarators.push(declarator);
  excluded_declarators.clear();
  ctx.state->program_head.push(
      build_declaration_statement(VariableDeclarationKind::Const, declarators, allocator));
}

// --- Declarations

bool ObjectRestSpread::has_nested_object_rest(const BindingPatternKind& pattern) {
  // Nearly every pattern is a plain name: no list for those.
  if (pattern.as_binding_identifier() != nullptr) return false;
  // A work list in place of recursion lets the search run without the nesting budget, however deep
  // the pattern is. The order of the visits does not matter, since one rest is enough for the
  // answer.
  absl::InlinedVector<BindingPatternKind, 8> pending{pattern};
  while (!pending.empty()) {
    const BindingPatternKind next = pending.back();
    pending.pop_back();
    if (const ObjectPattern* object = next.as_object_pattern()) {
      if (object->rest != nullptr) return true;
      for (const BindingProperty& property : object->properties) pending.push_back(property.value);
    } else if (const ArrayPattern* array = next.as_array_pattern()) {
      if (array->rest != nullptr) pending.push_back(array->rest->argument);
      for (const BindingPatternKind& element : array->elements) {
        if (element.is_some()) pending.push_back(element);
      }
    } else if (const AssignmentPattern* assignment = next.as_assignment_pattern()) {
      // Just the bound side is searched. A rest inside the default expression belongs to that
      // expression and not to this pattern.
      pending.push_back(assignment->left);
    }
  }
  return false;
}

// Splits the declarators that hold a rest and keeps the others in their order. Inside a function,
// `const {a, ...b} = x, c = 1` becomes `const {a} = x, b = objectWithoutProperties(x, _excluded),
// c = 1`. A declarator without an initializer, as in a `for`-`of` head, is passed over, because it
// has no value to take apart.
void ObjectRestSpread::transform_variable_declarations(VariableDeclaration& declaration,
                                                       TraverseCtx& ctx) {
  // The test first: it needs no nesting budget, and most declarations fail it.
  bool any = false;
  for (const VariableDeclarator& declarator : declaration.declarations) {
    if (declarator.init.is_some() && has_nested_object_rest(declarator.id)) {
      any = true;
      break;
    }
  }
  if (!any) return;
  // On the outermost entry the method runs itself again inside `with_nesting_budget`. The second
  // pass finds `budget_` set, which `split_nested_patterns` needs, as it dereferences the pointer
  // without a test.
  if (budget_ == nullptr)
    return with_nesting_budget(budget_, [&] { transform_variable_declarations(declaration, ctx); });
  // One rebuild of the list, however many declarators split.
  ArenaVec<VariableDeclarator> rebuilt(ctx.ast.allocator());
  for (VariableDeclarator& declarator : declaration.declarations) {
    if (declarator.init.is_some() && has_nested_object_rest(declarator.id)) {
      split_declarator(declarator, declaration.kind, false, rebuilt, ctx);
    } else {
      rebuilt.push(declarator);
    }
  }
  declaration.declarations = rebuilt;
}

// Appends to `out` in evaluation order: a temporary for the initializer where one is needed, the
// pattern without its rest, the declarators of nested patterns, then the rest itself.
// `nested_done` tells that `split_nested_patterns` has already handled the properties, which must
// not be split twice.
void ObjectRestSpread::split_declarator(VariableDeclarator& declarator,
                                        VariableDeclarationKind kind, bool nested_done,
                                        ArenaVec<VariableDeclarator>& out, TraverseCtx& ctx) {
  Allocator& allocator = ctx.ast.allocator();
  // Temporaries go where the pattern's names live, with their flags.
  ScopeId scope = ctx.current_scope_id();
  SymbolFlags flags = kind_flags(kind);
  std::vector<Ident> names;
  for_each_bound_identifier(declarator.id, [&](const BindingIdentifier& id) {
    names.push_back(id.name);
    // With several names the scope of the last one is taken, while the flags of the names are
    // joined.
    if (id.symbol_id.is_some()) {
      scope = ctx.scoping.scoping().symbol_scope_id(id.symbol_id);
      flags = flags | ctx.scoping.scoping().symbol_flags(id.symbol_id);
    }
  });

  const Expression init = declarator.init;
  RestSource source;
  bool source_is_init = false;
  const IdentifierReference* init_reference = init.as_identifier_reference();
  bool shadowed = false;
  if (init_reference != nullptr) {
    // `var {x, ...r} = x` overwrites `x` while the pattern runs, and a rest reading `x` afterwards
    // would see the new value. Such an initializer goes through a temporary, and so does anything
    // but a plain name, because a call like `f()` would otherwise run twice.
    for (const Ident& name : names) shadowed = shadowed || name == init_reference->name;
  }
  if (init_reference != nullptr && !shadowed) {
    source = RestSource{init_reference->name, reference_symbol(*init_reference, ctx)};
    source_is_init = true;
  } else {
    const BoundIdentifier temp = ctx.generate_uid_based_on_node(init, scope, flags);
    // Pushed ahead of the rest, since the pattern and the rest value both read this temporary.
    out.push(declarator_of(temp.create_binding_pattern(ctx.ast), init));
    source = RestSource{temp.name, temp.symbol_id};
  }

  ArenaVec<VariableDeclarator> key_temps(allocator);
  ArenaVec<VariableDeclarator> later(allocator);
  bool main_needed = true;
  if (ObjectPattern* object = declarator.id.as_object_pattern()) {
    if (!nested_done) {
      // Just the property's value may be swapped for a `_ref` here; its key is needed below for
      // the excluded list.
      for (BindingProperty& property : object->properties) {
        split_nested_patterns(property.value, scope, flags, kind, later, ctx);
      }
    }
    if (object->rest != nullptr) {
      BindingRestElement* rest = object->rest;
      // Taken off before the pattern is emitted, so the pattern that stays behind has no rest.
      object->rest = nullptr;
      RestInfo info;
      info.pattern_target = rest->argument;
      info.has_no_properties = object->properties.empty();
      for (BindingProperty& property : object->properties) {
        // This may also change the property: an unknown key becomes an assignment to a temporary,
        // evaluated when the pattern runs. The excluded list then reads the temporary and the key
        // expression is not run again.
        if (std::optional<Expression> key = excluded_key_for(
                property.key, property.computed, key_temps, info.all_keys_literal,
                ctx.current_hoist_scope_id(), SymbolFlags::FunctionScopedVariable, ctx)) {
          info.excluded_keys.push_back(*key);
        }
      }
      later.push(declarator_of(rest->argument, build_rest_value(info, source, ctx)));
    }
    // A pattern that held nothing but the rest is now empty and drops out, so `{...r} = x` leaves
    // a single declarator for `r`. The helper call from `build_rest_value` still checks the
    // source.
    main_needed = !object->properties.empty();
  } else if (!nested_done) {
    split_nested_patterns(declarator.id, scope, flags, kind, later, ctx);
  }
  // Key temporaries are assigned inside the pattern, so they are `var`s of
  // the hoist scope whatever the declaration's kind.
  for (const VariableDeclarator& temp : key_temps) {
    ctx.state->var_declarations.insert_var(temp, allocator);
  }
  if (main_needed) {
    // An initializer that is a plain name keeps its own node here, while the rest value reads the
    // same variable through a new reference.
    declarator.init = source_is_init ? init : read_source(source, ctx);
    out.push(declarator);
  }
  // These read the refs and key temporaries that the main pattern fills, so they have to come
  // after it.
  for (const VariableDeclarator& item : later) out.push(item);
}

// Swaps object patterns with a rest below `slot` for a `_ref` and appends their declarators to
// `out`. `[{a, ...b}] = x` becomes `[_ref] = x`, followed by `{a} = _ref` and the declarator of
// `b`. `budget_` must be set.
void ObjectRestSpread::split_nested_patterns(BindingPatternKind& slot, ScopeId scope,
                                             SymbolFlags flags, VariableDeclarationKind kind,
                                             ArenaVec<VariableDeclarator>& out, TraverseCtx& ctx) {
  NestingLevel level(*budget_);
  // Past the nesting limit the pattern stays as it is. The error is recorded at the first refusal
  // alone, so one deep pattern does not report itself repeatedly.
  if (level.refused()) {
    if (level.first_refusal()) ctx.state->errors.push_back(nesting_too_deep_error(slot.span()));
    return;
  }
  if (budget_->stack_low())
    return level.again([&] { split_nested_patterns(slot, scope, flags, kind, out, ctx); });
  if (AssignmentPattern* assignment = slot.as_assignment_pattern()) {
    // The default stays in the outer pattern, around the new `_ref`, and is applied there before
    // the split declarators read the ref.
    split_nested_patterns(assignment->left, scope, flags, kind, out, ctx);
  } else if (ObjectPattern* object = slot.as_object_pattern()) {
    // Declarators from deeper levels are held back, because they read refs that this object's own
    // declarator binds. In `{b: {c, ...d}, ...e}` the inner object is turned into `_ref` first,
    // yet `{b: _ref} = _ref2` has to be emitted before `{c} = _ref`.
    ArenaVec<VariableDeclarator> inner(ctx.ast.allocator());
    for (BindingProperty& property : object->properties) {
      split_nested_patterns(property.value, scope, flags, kind, inner, ctx);
    }
    if (object->rest != nullptr) {
      const BoundIdentifier ref = ctx.generate_binding(ctx.generate_uid_name("ref"), scope, flags);
      // The declarator takes over the pattern before the slot is overwritten with the ref.
      VariableDeclarator nested =
          declarator_of(slot, ref.create_read_expression(ctx.scoping, ctx.ast));
      slot = ref.create_binding_pattern(ctx.ast);
      // The loop above has split the properties, hence `true`. The initializer is a generated
      // name, so it serves as the source directly and needs no further temporary.
      split_declarator(nested, kind, true, out, ctx);
    }
    for (const VariableDeclarator& item : inner) out.push(item);
  } else if (ArrayPattern* array = slot.as_array_pattern()) {
    for (BindingPatternKind& element : array->elements) {
      if (element.is_some()) split_nested_patterns(element, scope, flags, kind, out, ctx);
    }
    if (array->rest != nullptr) {
      split_nested_patterns(array->rest->argument, scope, flags, kind, out, ctx);
    }
  }
}

// --- Parameters, catch clauses and loop heads

namespace {

// Whether an expression reads one of `names`; nested functions are looked
// into too, which can only move more parameters than needed.
class ReadsNames : public GeneratedVisitor<ReadsNames, false> {
 public:
  // Keeps references to both arguments, which must outlive the visitor. Names are compared as text
  // without a look at symbols, so an inner variable that merely shares a name counts as a read
  // too.
  ReadsNames(const absl::flat_hash_set<std::string_view>& names, NestingBudget& budget)
      : names_(names), budget_(budget) {}
  void visit_identifier_reference(const IdentifierReference& reference) {
    found = found || names_.contains(reference.name.as_str());
  }
  // Too deep to look into: taken as a read, which only moves more.
  template <typename F>
  void nest(F&& fn) {
    // One read settles the answer, so the remaining subtrees are skipped.
    if (found) return;
    NestingLevel level(budget_);
    if (level.refused()) {
      found = true;
      return;
    }
    if (budget_.stack_low()) return level.again(fn);
    fn();
  }
  bool found = false;

 private:
  const absl::flat_hash_set<std::string_view>& names_;
  NestingBudget& budget_;
};

// The set holds views of the identifiers' text and not copies, so the text must outlive the set.
void collect_names(const BindingPatternKind& pattern,
                   absl::flat_hash_set<std::string_view>& names) {
  for_each_bound_identifier(pattern,
                            [&](const BindingIdentifier& id) { names.insert(id.name.as_str()); });
}

// The body block declares a name that `visit` (run over a loop head's
// pattern or target) reads.
template <typename Visit>
bool body_shadows_head(const BlockStatement& block, NestingBudget& budget, TraverseCtx& ctx,
                       Visit visit) {
  // Collects what the block's own scope declares; names from deeper blocks cannot shadow the head
  // and are not looked at. A match on the name alone costs no more than an extra block.
  const auto& bindings = ctx.scoping.scoping().get_bindings(block.scope_id);
  if (bindings.empty()) return false;
  absl::flat_hash_set<std::string_view> names;
  for (const auto& binding : bindings) names.insert(binding.first.as_str());
  ReadsNames reads(names, budget);
  visit(reads);
  return reads.found;
}

// Wraps the block body of a loop in a new block, scoped between the loop and
// the body, and returns that scope: what the head evaluates there still sees
// the names the body's own declarations would shadow.
ScopeId wrap_body_block(Statement& body, ScopeId loop_scope, TraverseCtx& ctx) {
  Allocator& allocator = ctx.ast.allocator();
  // The body must already be a block, which the callers ensure by running `ensure_block_body`
  // first.
  const BlockStatement* inner = body.as_block_statement();
  NUV_CHECK(inner != nullptr, kUnreachable);
  BlockStatement outer;
  outer.span = body.span();
  // The new scope becomes the child of the loop's scope and the parent of the body's, matching the
  // way the two blocks nest.
  outer.scope_id = ctx.scoping.insert_scope_between(loop_scope, required_scope(inner->scope_id),
                                                    ScopeFlags::None);
  outer.body = ArenaVec<Statement>::with_capacity_in(1, allocator);
  outer.body.push(body);
  body = Statement::from_block_statement(alloc_node(allocator, outer));
  return outer.scope_id;
}

Statement declaration_statement(VariableDeclarationKind kind, VariableDeclarator declarator,
                                Allocator& allocator) {
  auto declarators = ArenaVec<VariableDeclarator>::with_capacity_in(1, allocator);
  declarators.push(declarator);
  return build_declaration_statement(kind, declarators, allocator);
}

}  // namespace

// Moves patterns with an object rest into `var` declarations at the top of the body. `function
// f({a, ...b}, c = a) {}` becomes `function f(_ref, _ref2 = void 0) { var {a, ...b} = _ref; var c
// = _ref2 === void 0 ? a : _ref2; }`. The moved pattern still has its rest, and `budget_` must be
// set.
void ObjectRestSpread::replace_params(FormalParameters& params, ArenaVec<Statement>& body,
                                      ScopeId scope, TraverseCtx& ctx) {
  Allocator& allocator = ctx.ast.allocator();
  ArenaVec<Statement> front(allocator);
  absl::flat_hash_set<std::string_view> moved_names;
  bool moving = false;
  for (FormalParameter& param : params.items) {
    // Until a pattern has moved there is no name a default could miss. Once `moving` is set it
    // stays set, so the moved parameters keep their left-to-right order in the body.
    if (!moving && param.initializer != nullptr && !moved_names.empty()) {
      ReadsNames reads(moved_names, *budget_);
      reads.visit_expression(*param.initializer);
      moving = reads.found;
    }
    if (moving) {
      // A default that reads a name moved into the body moves too, this
      // parameter and all later ones: `_p = void 0` keeps the function's
      // length, and the body takes the argument or the default.
      const BoundIdentifier ref = ctx.generate_binding(ctx.generate_uid_name("ref"), scope,
                                                       SymbolFlags::FunctionScopedVariable);
      Expression value = ref.create_read_expression(ctx.scoping, ctx.ast);
      if (param.initializer != nullptr) {
        // A default applies when the argument is `undefined`, whether it was passed that way or
        // left out. The ref holds `undefined` in both cases, so the comparison with `void 0` picks
        // the same ones.
        BinaryExpression test;
        test.operator_ = BinaryOperator::StrictEquality;
        test.left = ref.create_read_expression(ctx.scoping, ctx.ast);
        test.right = build_void_zero(ctx.ast);
        ConditionalExpression choice;
        choice.test = Expression::from_binary_expression(alloc_node(allocator, test));
        choice.consequent = *param.initializer;
        choice.alternate = value;
        value = Expression::from_conditional_expression(alloc_node(allocator, choice));
        *param.initializer = build_void_zero(ctx.ast);
      }
      // The pattern goes into the declaration first, because the lines after it put the ref in its
      // place.
      front.push(declaration_statement(VariableDeclarationKind::Var,
                                       declarator_of(param.pattern, value), allocator));
      param.pattern = ref.create_binding_pattern(ctx.ast);
      continue;
    }
    if (!has_nested_object_rest(param.pattern)) continue;
    // Collected before the replacement, since the parameter no longer holds these names
    // afterwards.
    collect_names(param.pattern, moved_names);
    replace_param_rest(VariableDeclarationKind::Var, param.pattern, front, scope, false, ctx);
  }
  // A rest parameter's pattern moves too: its length never counted.
  if (params.rest != nullptr && has_nested_object_rest(params.rest->rest.argument)) {
    replace_param_rest(VariableDeclarationKind::Var, params.rest->rest.argument, front, scope,
                       false, ctx);
  }
  if (front.empty()) return;
  ArenaVec<Statement> statements =
      ArenaVec<Statement>::with_capacity_in(front.len() + body.len(), allocator);
  // The moved declarations go first, so the body's own statements find the names already filled.
  for (const Statement& statement : front) statements.push(statement);
  for (const Statement& statement : body) statements.push(statement);
  body = statements;
}

// Looks at patterns alone and needs no budget, so callers can ask before they change anything.
bool ObjectRestSpread::params_have_object_rest(const FormalParameters& params) {
  if (params.rest != nullptr && has_nested_object_rest(params.rest->rest.argument)) return true;
  for (const FormalParameter& param : params.items) {
    if (has_nested_object_rest(param.pattern)) return true;
  }
  return false;
}

void ObjectRestSpread::replace_function_params(Function& function, TraverseCtx& ctx) {
  // A function without a body, such as an overload signature, has nowhere to move a declaration
  // to.
  if (function.body == nullptr || function.params == nullptr) return;
  // Nothing moves unless some parameter holds an object rest.
  if (!params_have_object_rest(*function.params)) return;
  if (budget_ == nullptr) return with_nesting_budget(budget_, [&] { replace_function_params(function, ctx); });
  replace_params(*function.params, function.body->statements, required_scope(function.scope_id),
                 ctx);
}

void ObjectRestSpread::replace_arrow_params(ArrowFunctionExpression& arrow, TraverseCtx& ctx) {
  // Tested before the body is touched, so an arrow without an object rest keeps its expression
  // body.
  if (arrow.params == nullptr || !params_have_object_rest(*arrow.params)) return;
  if (budget_ == nullptr) return with_nesting_budget(budget_, [&] { replace_arrow_params(arrow, ctx); });
  // The moved declarations need a statement list, so the expression body of `({a, ...b}) => b` has
  // to become a block first.
  FunctionBody* body = wrap_expression_in_block(arrow.body, ctx.ast.allocator());
  replace_params(*arrow.params, body->statements, required_scope(arrow.scope_id), ctx);
}

// Moves the catch pattern into the body: `catch ({a, ...b}) {}` becomes `catch (_ref) { let {a,
// ...b} = _ref; }`. The symbols are changed along with the tree, so that flags and scopes agree
// with the new `let`. A clause without a parameter is left alone.
void ObjectRestSpread::replace_catch_param(CatchClause& clause, TraverseCtx& ctx) {
  if (budget_ == nullptr) return with_nesting_budget(budget_, [&] { replace_catch_param(clause, ctx); });
  if (!clause.param.has_value() || !has_nested_object_rest(clause.param->pattern)) return;
  NUV_CHECK(clause.body != nullptr, kUnwrapNone);
  const ScopeId clause_scope = required_scope(clause.scope_id);
  const ScopeId body_scope = required_scope(clause.body->scope_id);
  // The names become plain `let` bindings of the catch body.
  semantic::Scoping& scoping = ctx.scoping.scoping();
  for_each_bound_identifier(clause.param->pattern, [&](const BindingIdentifier& id) {
    if (id.symbol_id.is_none()) return;
    // Assigned and not joined, so the flags of a catch variable do not remain on the name.
    scoping.symbol_flags_mut(id.symbol_id) = SymbolFlags::BlockScopedVariable;
    // A binding moves just when it sits in the clause's own scope; one that already belongs to the
    // body has nowhere to go.
    if (scoping.symbol_scope_id(id.symbol_id) == clause_scope && clause_scope != body_scope) {
      scoping.move_binding(clause_scope, body_scope, id.symbol_id);
    }
  });
  Allocator& allocator = ctx.ast.allocator();
  ArenaVec<Statement> front(allocator);
  // `true` gives the ref the flags of a catch variable, because the ref is now the clause's
  // parameter, while the moved pattern is declared with `let`.
  replace_param_rest(VariableDeclarationKind::Let, clause.param->pattern, front, body_scope, true,
                     ctx);
  ArenaVec<Statement>& body = clause.body->body;
  ArenaVec<Statement> statements =
      ArenaVec<Statement>::with_capacity_in(front.len() + body.len(), allocator);
  for (const Statement& statement : front) statements.push(statement);
  for (const Statement& statement : body) statements.push(statement);
  body = statements;
}

// Walks arrays in place and swaps what it finds in them for refs. An object pattern moves whole,
// with or without a rest of its own, so `[x, {a}, {b, ...c}]` becomes `[x, _ref, _ref2]` with two
// declarations in `body`. Callers test for a rest beforehand and must have set `budget_`.
void ObjectRestSpread::replace_param_rest(VariableDeclarationKind kind, BindingPatternKind& slot,
                                          ArenaVec<Statement>& body, ScopeId scope,
                                          bool catch_param, TraverseCtx& ctx) {
  NestingLevel level(*budget_);
  if (level.refused()) {
    // A refused pattern stays in the head, and just the first refusal adds an error.
    if (level.first_refusal()) ctx.state->errors.push_back(nesting_too_deep_error(slot.span()));
    return;
  }
  if (budget_->stack_low())
    return level.again([&] { replace_param_rest(kind, slot, body, scope, catch_param, ctx); });
  if (ArrayPattern* array = slot.as_array_pattern()) {
    for (BindingPatternKind& element : array->elements) {
      if (element.is_some()) {
        replace_param_rest(kind, element, body, scope, catch_param, ctx);
      }
    }
    if (array->rest != nullptr) {
      replace_param_rest(kind, array->rest->argument, body, scope, catch_param, ctx);
    }
  } else if (slot.as_object_pattern() != nullptr) {
    replace_pattern_with_ref(kind, slot, body, scope, catch_param, ctx);
  } else if (AssignmentPattern* assignment = slot.as_assignment_pattern()) {
    // The bound side moves whatever it is: inside an array, `x = 1` becomes `_ref = 1` with `x =
    // _ref` in the body. The default is still applied in the head, before the body reads the ref.
    replace_pattern_with_ref(kind, assignment->left, body, scope, catch_param, ctx);
  }
}

// Puts a `_ref` in the slot and declares the old pattern from it, as in `let {a, ...b} = _ref`.
// The rest is not split here, so `transform_variable_declarations` has to see the new statement
// later.
void ObjectRestSpread::replace_pattern_with_ref(VariableDeclarationKind kind,
                                                BindingPatternKind& slot, ArenaVec<Statement>& body,
                                                ScopeId scope, bool catch_param, TraverseCtx& ctx) {
  SymbolFlags flags = catch_param ? SymbolFlags::FunctionScopedVariable | SymbolFlags::CatchVariable
                                  : kind_flags(kind);
  const BoundIdentifier ref = ctx.generate_binding(ctx.generate_uid_name("ref"), scope, flags);
  // Copied first, because the next line overwrites the slot and the declaration still needs the
  // old pattern.
  const BindingPatternKind pattern = slot;
  slot = ref.create_binding_pattern(ctx.ast);
  body.push(declaration_statement(
      kind, declarator_of(pattern, ref.create_read_expression(ctx.scoping, ctx.ast)),
      ctx.ast.allocator()));
}

// Makes the loop body a block and returns that block's scope. An existing block is used as it is,
// `;` becomes `{}`, and a single `f();` becomes `{ f(); }`.
ScopeId ObjectRestSpread::ensure_block_body(Statement& body, ScopeId scope, TraverseCtx& ctx) {
  if (const BlockStatement* block = body.as_block_statement()) {
    return required_scope(block->scope_id);
  }
  Allocator& allocator = ctx.ast.allocator();
  BlockStatement block;
  block.span = body.span();
  // The new scope goes between the loop's scope and those opened inside the statement, which would
  // otherwise hang beside the block that now contains them.
  block.scope_id = ctx.scoping.insert_scope_below_statement_from(body, scope, ScopeFlags::None);
  block.body = ArenaVec<Statement>(allocator);
  if (body.as_empty_statement() == nullptr) block.body.push(body);
  body = Statement::from_block_statement(alloc_node(allocator, block));
  return block.scope_id;
}

// Leaves a `_ref` in the loop head and takes it apart at the start of the body: `for (const {a,
// ...b} of y) f(a);` becomes `for (const _ref of y) { const {a, ...b} = _ref; f(a); }`. `budget_`
// must be set.
void ObjectRestSpread::transform_for_left_declaration(VariableDeclaration& declaration,
                                                      Statement& body, ScopeId loop_scope,
                                                      TraverseCtx& ctx) {
  for (VariableDeclarator& declarator : declaration.declarations) {
    if (!has_nested_object_rest(declarator.id)) continue;
    ScopeId block_scope = ensure_block_body(body, loop_scope, ctx);
    // In `for (const {[k]: a, ...b} of y) { const k = 1; }` the key means an outer `k`. Moved into
    // the same block it would read the inner one, so the old body gets a block of its own below
    // the moved pattern.
    if (body_shadows_head(*body.as_block_statement(), *budget_, ctx, [&](ReadsNames& reads) {
          reads.visit_binding_pattern_kind(declarator.id);
        })) {
      block_scope = wrap_body_block(body, loop_scope, ctx);
    }
    // Gathered before the replacement, because `declarator.id` is just a `_ref` afterwards.
    std::vector<SymbolId> symbols;
    for_each_bound_identifier(declarator.id, [&](const BindingIdentifier& id) {
      if (id.symbol_id.is_some()) symbols.push_back(id.symbol_id);
    });
    // Fetched again after the possible wrapping, so the declarations land in the outer block and
    // not in the old body.
    BlockStatement& block = *body.as_block_statement();
    ArenaVec<Statement> front(ctx.ast.allocator());
    if (declaration.kind == VariableDeclarationKind::Var) {
      // `var` names stay in the hoist scope, where that kind declares them.
      replace_param_rest(declaration.kind, declarator.id, front, ctx.current_hoist_scope_id(),
                         false, ctx);
    } else {
      // The head declares the ref, so it lives in the loop's scope. The pattern's own names are
      // now declared in the block, and the loop below moves their bindings there.
      replace_param_rest(declaration.kind, declarator.id, front, loop_scope, false, ctx);
      semantic::Scoping& scoping = ctx.scoping.scoping();
      for (const SymbolId symbol : symbols) {
        if (scoping.symbol_scope_id(symbol) == loop_scope) {
          scoping.move_binding(loop_scope, block_scope, symbol);
        }
      }
    }
    ArenaVec<Statement> statements =
        ArenaVec<Statement>::with_capacity_in(front.len() + block.body.len(), ctx.ast.allocator());
    for (const Statement& statement : front) statements.push(statement);
    for (const Statement& statement : block.body) statements.push(statement);
    block.body = statements;
  }
}

// Handles a head that assigns: `for ({a, ...b} of y) f();` becomes `for (var _ref of y) { ({a,
// ...b} = _ref); f(); }`. The moved assignment still has its rest, which
// `transform_assignment_expression` has to split afterwards.
void ObjectRestSpread::transform_for_left_target(ScopeId loop_scope, ForStatementLeft& left,
                                                 Statement& body, TraverseCtx& ctx) {
  NUV_CHECK(left.as_variable_declaration() == nullptr, kUnreachable);
  // `left` is replaced below, and this handle keeps the old target reachable for the assignment.
  const AssignmentTarget target = AssignmentTarget::from_raw_parts(left.tag(), left.address());
  if (!target_has_object_rest(target)) return;
  Allocator& allocator = ctx.ast.allocator();
  const BoundIdentifier ref =
      ctx.generate_binding(ctx.generate_uid_name("ref"), ctx.current_hoist_scope_id(),
                           SymbolFlags::FunctionScopedVariable);
  VariableDeclaration declaration;
  declaration.kind = VariableDeclarationKind::Var;
  declaration.declarations = ArenaVec<VariableDeclarator>::with_capacity_in(1, allocator);
  VariableDeclarator declarator;
  declarator.id = ref.create_binding_pattern(ctx.ast);
  declaration.declarations.push(declarator);
  left = ForStatementLeft::from_variable_declaration(alloc_node(allocator, declaration));
  ensure_block_body(body, loop_scope, ctx);
  // A target can read names as well: in `for ({a: o.p, ...b} of y) { let o; }` the moved
  // assignment must still mean the outer `o`, so the body is wrapped.
  if (body_shadows_head(*body.as_block_statement(), *budget_, ctx,
                        [&](ReadsNames& reads) { reads.visit_assignment_target(target); })) {
    wrap_body_block(body, loop_scope, ctx);
  }
  BlockStatement& block = *body.as_block_statement();
  ExpressionStatement statement;
  statement.expression = assign(target, ref.create_read_expression(ctx.scoping, ctx.ast), ctx);
  ArenaVec<Statement> statements =
      ArenaVec<Statement>::with_capacity_in(block.body.len() + 1, allocator);
  statements.push(Statement::from_expression_statement(alloc_node(allocator, statement)));
  for (const Statement& item : block.body) statements.push(item);
  block.body = statements;
}

void ObjectRestSpread::transform_for_in(ForInStatement& statement, TraverseCtx& ctx) {
  // Needed before the head is handled, because the shadowing check and the pattern replacement
  // both dereference `budget_`.
  if (budget_ == nullptr) return with_nesting_budget(budget_, [&] { transform_for_in(statement, ctx); });
  const ScopeId loop_scope = required_scope(statement.scope_id);
  if (VariableDeclaration* declaration = statement.left.as_variable_declaration()) {
    transform_for_left_declaration(*declaration, statement.body, loop_scope, ctx);
  } else {
    transform_for_left_target(loop_scope, statement.left, statement.body, ctx);
  }
}

// Takes the same two paths as `transform_for_in`: a declaring head moves its pattern into the
// body, and an assigning head moves its target there.
void ObjectRestSpread::transform_for_of(ForOfStatement& statement, TraverseCtx& ctx) {
  if (budget_ == nullptr) return with_nesting_budget(budget_, [&] { transform_for_of(statement, ctx); });
  const ScopeId loop_scope = required_scope(statement.scope_id);
  if (VariableDeclaration* declaration = statement.left.as_variable_declaration()) {
    transform_for_left_declaration(*declaration, statement.body, loop_scope, ctx);
  } else {
    transform_for_left_target(loop_scope, statement.left, statement.body, ctx);
  }
}

// --- Assignments

bool ObjectRestSpread::target_has_object_rest(const AssignmentTarget& target) {
  // Names and members, nearly every target, hold no pattern.
  if (target.as_object_assignment_target() == nullptr &&
      target.as_array_assignment_target() == nullptr) {
    return false;
  }
  absl::InlinedVector<AssignmentTarget, 8> pending{target};
  // Steps over a default and queues just its binding. Without a default, the item's tag and
  // address are read as a plain target, which is the same node under another type.
  const auto push_maybe_default = [&](const AssignmentTargetMaybeDefault& item) {
    if (item.is_none()) return;
    if (const AssignmentTargetWithDefault* with_default =
            item.as_assignment_target_with_default()) {
      pending.push_back(with_default->binding);
    } else {
      pending.push_back(AssignmentTarget::from_raw_parts(item.tag(), item.address()));
    }
  };
  while (!pending.empty()) {
    const AssignmentTarget next = pending.back();
    pending.pop_back();
    if (const ObjectAssignmentTarget* object = next.as_object_assignment_target()) {
      if (object->rest != nullptr) return true;
      for (const AssignmentTargetProperty& property : object->properties) {
        // A shorthand property such as `a` or `a = 1` writes to a plain name, so just the keyed
        // ones can nest a pattern.
        if (const AssignmentTargetPropertyProperty* keyed =
                property.as_assignment_target_property_property()) {
          push_maybe_default(keyed->binding);
        }
      }
    } else if (const ArrayAssignmentTarget* array = next.as_array_assignment_target()) {
      for (const AssignmentTargetMaybeDefault& element : array->elements) {
        push_maybe_default(element);
      }
      if (array->rest != nullptr) pending.push_back(array->rest->target);
    }
  }
  return false;
}

// Swaps nested object targets that have a rest for a `_ref`, adds the ref to `temps`, and queues
// the old target in `deferred` as an assignment to run after the outer one. `[{a, ...b}] = x`
// becomes `[_ref] = x`, with `{a, ...b} = _ref` deferred. That assignment keeps its rest and has
// to be transformed in turn.
void ObjectRestSpread::replace_nested_target_rests(AssignmentTarget& slot,
                                                   ArenaVec<VariableDeclarator>& temps,
                                                   std::vector<Expression>& deferred,
                                                   TraverseCtx& ctx) {
  NestingLevel level(*budget_);
  if (level.refused()) {
    if (level.first_refusal()) ctx.state->errors.push_back(nesting_too_deep_error(slot.span()));
    return;
  }
  if (budget_->stack_low())
    return level.again([&] { replace_nested_target_rests(slot, temps, deferred, ctx); });
  const auto through_default = [&](AssignmentTargetMaybeDefault& item) {
    if (item.is_none()) return;
    if (AssignmentTargetWithDefault* with_default = item.as_assignment_target_with_default()) {
      replace_nested_target_rests(with_default->binding, temps, deferred, ctx);
      return;
    }
    // The call works on a copy of the handle, so its result has to be written back, or the new ref
    // would be lost.
    AssignmentTarget target = AssignmentTarget::from_raw_parts(item.tag(), item.address());
    replace_nested_target_rests(target, temps, deferred, ctx);
    item = AssignmentTargetMaybeDefault::from_raw_parts(target.tag(), target.address());
  };
  if (ArrayAssignmentTarget* array = slot.as_array_assignment_target()) {
    for (AssignmentTargetMaybeDefault& element : array->elements) through_default(element);
    if (array->rest != nullptr) {
      replace_nested_target_rests(array->rest->target, temps, deferred, ctx);
    }
  } else if (ObjectAssignmentTarget* object = slot.as_object_assignment_target()) {
    if (object->rest != nullptr) {
      const BoundIdentifier ref =
          ctx.generate_binding(ctx.generate_uid_name("ref"), ctx.current_hoist_scope_id(),
                               SymbolFlags::FunctionScopedVariable);
      VariableDeclarator declarator;
      declarator.id = ref.create_binding_pattern(ctx.ast);
      temps.push(declarator);
      // Queued before the properties are walked, so an inner object's assignment lands later in
      // `deferred`, behind the one that fills its ref. It also has to take the slot's target
      // before the next line replaces it.
      deferred.push_back(assign(slot, ref.create_read_expression(ctx.scoping, ctx.ast), ctx));
      slot = ref.create_write_target(ctx.scoping, ctx.ast);
    }
    // `object` still points to the target that was just deferred, so refs for its inner patterns
    // end up inside the deferred assignment.
    for (AssignmentTargetProperty& property : object->properties) {
      if (AssignmentTargetPropertyProperty* keyed =
              property.as_assignment_target_property_property()) {
        through_default(keyed->binding);
      }
    }
  }
}

// Takes the rest off the target and lists the keys it must leave out. For `{a, b: c, ...r}` these
// are 'a' and 'b', since the property names count and not the places they are written to.
// `target.rest` must not be null.
RestInfo ObjectRestSpread::collect_target_rests(ObjectAssignmentTarget& target,
                                                ArenaVec<VariableDeclarator>& temps,
                                                TraverseCtx& ctx) {
  RestInfo info;
  AssignmentTargetRest* rest = target.rest;
  target.rest = nullptr;
  info.assignment_target = rest->target;
  info.has_no_properties = target.properties.empty();
  for (AssignmentTargetProperty& property : target.properties) {
    if (const AssignmentTargetPropertyIdentifier* shorthand =
            property.as_assignment_target_property_identifier()) {
      info.excluded_keys.push_back(Expression::from_string_literal(
          ctx.ast.alloc_string_literal(Span(), Atom(shorthand->binding.name.as_str()))));
    } else if (AssignmentTargetPropertyProperty* keyed =
                   property.as_assignment_target_property_property()) {
      // A computed key adds its temporary to `temps`, so the caller can declare the list just
      // after this call has returned.
      if (std::optional<Expression> key = excluded_key_for(
              keyed->name, keyed->computed, temps, info.all_keys_literal,
              ctx.current_hoist_scope_id(), SymbolFlags::FunctionScopedVariable, ctx)) {
        info.excluded_keys.push_back(*key);
      }
    }
  }
  return info;
}

// Declares the temporaries with a `var` ahead of the closest statement around the expression, or
// at the arrow's declaration level when the walk stops there.
void ObjectRestSpread::insert_var_before_statement(ArenaVec<VariableDeclarator>& temps,
                                                   TraverseCtx& ctx) {
  if (temps.empty()) return;
  const auto ancestors = ctx.ancestry.ancestors();
  // Goes from the innermost ancestor outwards, so the first list found is the closest. Stopping at
  // an arrow's expression body keeps the temporaries inside the arrow; further out, separate calls
  // of it would share them.
  for (size_t i = ancestors.size(); i-- > 0;) {
    const AncestorType type = ancestors[i].type;
    if (type == AncestorType::ArrowFunctionExpressionBody) break;
    const bool list =
        type == AncestorType::ProgramBody || type == AncestorType::BlockStatementBody ||
        type == AncestorType::SwitchCaseConsequent ||
        type == AncestorType::FunctionBodyStatements || type == AncestorType::StaticBlockBody ||
        type == AncestorType::TSModuleBlockBody;
    if (!list) continue;
    NUV_CHECK(i + 1 < ancestors.size(), kUnreachable);
    // Entry `i` is the list and the next entry inwards is the statement in it, which the
    // declaration has to precede.
    const Statement target = Statement::from_raw_parts(0, ancestors[i + 1].address());
    ctx.state->statement_injector.insert_before(
        target,
        build_declaration_statement(VariableDeclarationKind::Var, temps, ctx.ast.allocator()));
    return;
  }
  // An arrow's expression body: its own declaration level takes them.
  for (const VariableDeclarator& declarator : temps) {
    ctx.state->var_declarations.insert_var(declarator, ctx.ast.allocator());
  }
}

// Turns an assignment with an object rest into a sequence that evaluates the right side once,
// assigns the remaining pattern, then the nested patterns, then the rest. When the surrounding
// code uses the value, the sequence ends with the right side's value.
void ObjectRestSpread::transform_assignment_expression(Expression& slot, TraverseCtx& ctx) {
  AssignmentExpression* assignment = slot.as_assignment_expression();
  NUV_CHECK(assignment != nullptr, kUnreachable);
  // Compound operators such as `+=` take no pattern, so just a plain `=` can hold a rest.
  if (assignment->operator_ != AssignmentOperator::Assign ||
      !target_has_object_rest(assignment->left)) {
    return;
  }
  if (budget_ == nullptr) return with_nesting_budget(budget_, [&] { transform_assignment_expression(slot, ctx); });
  bool statement_position = false;
  // Parentheses are looked through, because `({a, ...b} = c);` needs them and its value is unused
  // all the same.
  for (size_t level = 0;; ++level) {
    const AncestorType type = ctx.ancestry.ancestor(level).type;
    if (type == AncestorType::ParenthesizedExpressionExpression) continue;
    statement_position = type == AncestorType::ExpressionStatementExpression;
    break;
  }
  Allocator& allocator = ctx.ast.allocator();
  ArenaVec<VariableDeclarator> temps(allocator);
  std::vector<Expression> deferred;
  std::vector<Expression> items;
  const Span span = assignment->span;
  ObjectAssignmentTarget* object = assignment->left.as_object_assignment_target();
  // As a statement in a function, `({a, ...b} = c)` becomes `_t = c, {a} = _t, b =
  // objectWithoutProperties(_t, _excluded)`, with `_t` for the generated temporary.
  if (object != nullptr && object->rest != nullptr) {
    const Expression right = assignment->right;
    const BoundIdentifier temp = ctx.generate_uid_in_current_hoist_scope_based_on_node(right);
    VariableDeclarator declarator;
    declarator.id = temp.create_binding_pattern(ctx.ast);
    temps.push(declarator);
    for (AssignmentTargetProperty& property : object->properties) {
      if (AssignmentTargetPropertyProperty* keyed =
              property.as_assignment_target_property_property()) {
        if (AssignmentTargetWithDefault* with_default =
                keyed->binding.as_assignment_target_with_default()) {
          replace_nested_target_rests(with_default->binding, temps, deferred, ctx);
        } else if (keyed->binding.is_some()) {
          // The binding has another type than a target, so a copy is rewritten and then stored
          // back.
          AssignmentTarget target =
              AssignmentTarget::from_raw_parts(keyed->binding.tag(), keyed->binding.address());
          replace_nested_target_rests(target, temps, deferred, ctx);
          keyed->binding =
              AssignmentTargetMaybeDefault::from_raw_parts(target.tag(), target.address());
        }
      }
    }
    const RestInfo info = collect_target_rests(*object, temps, ctx);
    // Comes after the keys have been collected, because that step can still add temporaries to the
    // list declared here.
    insert_var_before_statement(temps, ctx);
    items.push_back(assign(temp.create_write_target(ctx.scoping, ctx.ast), right, ctx));
    assignment->right = temp.create_read_expression(ctx.scoping, ctx.ast);
    // The same assignment, now without its rest and reading the temporary. A pattern emptied this
    // way stays, so `{...b} = c` still contains `{} = _t`.
    items.push_back(slot);
    // These read refs that the assignment above fills, so they cannot come earlier.
    for (const Expression& item : deferred) items.push_back(item);
    items.push_back(assign(info.assignment_target,
                           build_rest_value(info, RestSource{temp.name, temp.symbol_id}, ctx),
                           ctx));
    // The value of an assignment is its right side and not the last thing assigned, so a used one
    // has to end with the temporary.
    if (!statement_position) items.push_back(temp.create_read_expression(ctx.scoping, ctx.ast));
  } else {
    // Here the outermost target has no rest of its own, as in `[{a, ...b}] = c`, and just the
    // nested ones are replaced.
    replace_nested_target_rests(assignment->left, temps, deferred, ctx);
    // As a statement the right side is read once and its value is dropped, so it can stay in the
    // assignment without a temporary.
    if (statement_position) {
      insert_var_before_statement(temps, ctx);
      items.push_back(slot);
      for (const Expression& item : deferred) items.push_back(item);
    } else {
      const Expression right = assignment->right;
      const BoundIdentifier temp = ctx.generate_uid_in_current_hoist_scope_based_on_node(right);
      VariableDeclarator declarator;
      declarator.id = temp.create_binding_pattern(ctx.ast);
      ArenaVec<VariableDeclarator> all =
          ArenaVec<VariableDeclarator>::with_capacity_in(temps.len() + 1, allocator);
      all.push(declarator);
      for (const VariableDeclarator& item : temps) all.push(item);
      insert_var_before_statement(all, ctx);
      // The value is needed again at the end of the sequence, so the right side is stored first
      // and both later uses read the temporary.
      items.push_back(assign(temp.create_write_target(ctx.scoping, ctx.ast), right, ctx));
      assignment->right = temp.create_read_expression(ctx.scoping, ctx.ast);
      items.push_back(slot);
      for (const Expression& item : deferred) items.push_back(item);
      items.push_back(temp.create_read_expression(ctx.scoping, ctx.ast));
    }
  }
  // `items` already holds the handle of the old expression, so overwriting the slot loses nothing.
  // The sequence takes the assignment's span.
  slot = sequence_of(span, items, ctx);
}

}  // namespace nuv::transformer
