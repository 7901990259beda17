/*
 * Turns TypeScript annotations into runtime values and wraps them in metadata helper calls under
 * the `design:` keys. Entering a class or a decorated method builds its calls and pushes a flag;
 * the matching pop takes the flag back and appends the calls to the decorator array, so entries
 * and pops must nest like the tree. Properties skip the stacks and get their call as an extra
 * decorator. All annotations end up in one recursive serialiser, which falls back to `Object` when
 * it finds nothing more exact. Enums have to be recorded before a type that names them is
 * serialised, or they are treated like other named values.
 */
#include "nuv_transformer/decorators/metadata/decorator_metadata.h"

#include <string>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_ast/ast_util/ast_util.h"
#include "nuv_diagnostics/diagnostic/nesting_too_deep.h"
#include "nuv_syntax/keyword/keyword.h"
#include "nuv_transformer/common/ast_builders.h"
#include "nuv_transformer/common/helper_loader.h"

namespace nuv::transformer {
namespace {

using namespace nuv::ast;  // NOLINT: node vocabulary

Expression global(std::string_view name, TraverseCtx& ctx) {
  return ctx.create_unbound_ident_expression(Ident(name));
}

// typeof expression === "undefined"
Expression typeof_undefined(Expression expression, TraverseCtx& ctx) {
  Allocator& allocator = ctx.ast.allocator();
  UnaryExpression type_of;
  type_of.operator_ = UnaryOperator::Typeof;
  type_of.argument = expression;
  BinaryExpression test;
  test.left = Expression::from_unary_expression(alloc_node(allocator, type_of));
  test.operator_ = BinaryOperator::StrictEquality;
  test.right =
      Expression::from_string_literal(ctx.ast.alloc_string_literal(Span(), Atom("undefined")));
  return Expression::from_binary_expression(alloc_node(allocator, test));
}

// Compares the name alone, without looking at the symbol. That is enough for reduce, which uses it
// to spot the `Object` fallback.
bool is_identifier(const Expression& expression, std::string_view name) {
  const IdentifierReference* reference = expression.as_identifier_reference();
  return reference != nullptr && reference->name.as_str() == name;
}

bool has_parameter_decorators(const Function& function) {
  if (function.params == nullptr) return false;
  for (const FormalParameter& param : function.params->items) {
    if (!param.decorators.empty()) return true;
  }
  return false;
}

}  // namespace

// Each flag stack starts with one false base entry that belongs to no class or method. The pops
// refuse to take it, which turns an unbalanced pop into an internal error.
LegacyDecoratorMetadata::LegacyDecoratorMetadata(bool strict_null_checks)
    : method_flags_{false}, constructor_flags_{false}, strict_null_checks_(strict_null_checks) {}

Expression LegacyDecoratorMetadata::create_metadata_call(std::string_view key, Expression value,
                                                         TraverseCtx& ctx) {
  Allocator& allocator = ctx.ast.allocator();
  CallExpression call;
  call.callee = HelperLoader::load(Helper::DecorateMetadata, ctx);
  call.arguments = ArenaVec<Argument>::with_capacity_in(2, allocator);
  call.arguments.push(Argument::from_expression(
      Expression::from_string_literal(ctx.ast.alloc_string_literal(Span(), Atom(key)))));
  call.arguments.push(Argument::from_expression(value));
  return Expression::from_call_expression(alloc_node(allocator, call));
}

// --- Entries

void LegacyDecoratorMetadata::enter_class(Class& klass, TraverseCtx& ctx) {
  // Overload signatures of a constructor have no body and are passed over, so the parameter types
  // come from the implementation.
  const MethodDefinition* constructor = nullptr;
  for (const ClassElement& element : klass.body->body) {
    const MethodDefinition* method = element.as_method_definition();
    if (method != nullptr && method->kind == MethodDefinitionKind::Constructor &&
        method->value != nullptr && method->value->body != nullptr) {
      constructor = method;
      break;
    }
  }
  // Parameter types are kept only for a non-`declare` class declaration with a decorator on the
  // class itself or on a constructor parameter. `class C { constructor(@d a: string) {} }`
  // qualifies through its parameter, while the same class without `@d` pushes false.
  const bool flag = constructor != nullptr && klass.type == ClassType::ClassDeclaration &&
                    !klass.declare &&
                    (!klass.decorators.empty() || has_parameter_decorators(*constructor->value));
  if (flag) {
    constructor_calls_.push_back(create_metadata_call(
        "design:paramtypes", serialize_parameter_types(*constructor->value->params, ctx), ctx));
  }
  // Every class pushes a flag, false ones too, so that the pop at its exit never takes the flag of
  // an enclosing class. The call stack grows only for true flags, which keeps both stacks in step.
  constructor_flags_.push_back(flag);
}

void LegacyDecoratorMetadata::transform_class_element(MethodDefinition& method, TraverseCtx& ctx) {
  // Constructors, whose types enter_class handles, and methods without any decorator push no flag
  // at all. The caller must therefore pop only for the methods that get past these two checks.
  if (method.kind == MethodDefinitionKind::Constructor || method.value == nullptr) return;
  const Function& function = *method.value;
  if (method.decorators.empty() && !has_parameter_decorators(function)) return;
  // A decorated method without a body, such as an overload signature or an abstract method, still
  // pushes a flag. It is false, so the pop stays balanced and adds no metadata.
  const bool flag = function.body != nullptr && !function.declare &&
                    method.type == MethodDefinitionType::MethodDefinition;
  method_flags_.push_back(flag);
  if (!flag) return;
  Allocator& allocator = ctx.ast.allocator();
  const bool getter = method.kind == MethodDefinitionKind::Get;
  const bool setter = method.kind == MethodDefinitionKind::Set && function.params != nullptr &&
                      !function.params->items.empty();
  // `design:type` is the value type for accessors and `Function` for methods. For `@d m(a:
  // string): number {}` the three calls carry `Function`, `[String]` and `Number`; for `@d set
  // x(v: number) {}` there are two, with `Number` and `[Number]`.
  Expression type;
  if (getter) {
    type = serialize_annotation(function.return_type, ctx);
  } else if (setter) {
    type = serialize_annotation(function.params->items[0].type_annotation, ctx);
  } else {
    type = global("Function", ctx);
  }
  // The third slot stays none for accessors, and the pop uses that to leave out the return type.
  std::array<Expression, 3> calls;
  calls[0] = create_metadata_call("design:type", type, ctx);
  if (getter) {
    ArrayExpression empty;
    empty.elements = ArenaVec<ArrayExpressionElement>(allocator);
    calls[1] = create_metadata_call(
        "design:paramtypes", Expression::from_array_expression(alloc_node(allocator, empty)), ctx);
  } else {
    calls[1] = create_metadata_call("design:paramtypes",
                                    serialize_parameter_types(*function.params, ctx), ctx);
  }
  // A setter without parameters counts as a method.
  if (!getter && !setter) {
    // An async function yields `Promise` whatever its annotation says, so the type argument of
    // `Promise<string>` is not looked at. Without an annotation the result is `void 0`, unlike a
    // missing parameter annotation, which gives `Object`.
    Expression returned = function.async ? global("Promise", ctx)
                          : function.return_type != nullptr
                              ? serialize_annotation(function.return_type, ctx)
                              : build_void_zero(ctx.ast);
    calls[2] = create_metadata_call("design:returntype", returned, ctx);
  }
  method_calls_.push_back(calls);
}

void LegacyDecoratorMetadata::enter_property(ArenaVec<Decorator>& decorators,
                                             TSTypeAnnotation* annotation, TraverseCtx& ctx) {
  // The call is pushed as the last decorator, so it travels with the real ones when their
  // expressions are collected. Nothing here checks for an existing decorator: an empty list would
  // stop being empty, so the caller chooses which properties get metadata.
  Decorator decorator;
  decorator.expression =
      create_metadata_call("design:type", serialize_annotation(annotation, ctx), ctx);
  decorators.push(decorator);
}

void LegacyDecoratorMetadata::pop_method_calls(ArenaVec<ArrayExpressionElement>& array) {
  // A size of one means that only the base entry is left, so no entry matches this pop.
  if (method_flags_.size() <= 1) internal_error("Cannot pop all entries");
  const bool flag = method_flags_.back();
  method_flags_.pop_back();
  if (!flag) return;
  NUV_CHECK(!method_calls_.empty(), kUnwrapNone);
  const std::array<Expression, 3> calls = method_calls_.back();
  method_calls_.pop_back();
  if (calls[0].is_none()) return;
  // The calls go after whatever the array already holds, in the order type, parameter types,
  // return type.
  array.push(ArrayExpressionElement::from_expression(calls[0]));
  array.push(ArrayExpressionElement::from_expression(calls[1]));
  if (calls[2].is_some()) array.push(ArrayExpressionElement::from_expression(calls[2]));
}

// A null array means that the call has no place to go. Flag and call are popped all the same,
// since a call left behind would be handed to the next class whose flag is true.
void LegacyDecoratorMetadata::pop_constructor_call(ArenaVec<ArrayExpressionElement>* array) {
  if (constructor_flags_.size() <= 1) internal_error("Cannot pop all entries");
  const bool flag = constructor_flags_.back();
  constructor_flags_.pop_back();
  if (!flag) return;
  NUV_CHECK(!constructor_calls_.empty(), kUnwrapNone);
  const Expression call = constructor_calls_.back();
  constructor_calls_.pop_back();
  if (array != nullptr) array->push(ArrayExpressionElement::from_expression(call));
}

void LegacyDecoratorMetadata::record_enum_type(Statement& statement, TraverseCtx& ctx) {
  TSEnumDeclaration* declaration = statement.as_ts_enum_declaration();
  if (declaration == nullptr || declaration->id.symbol_id.is_none()) return;
  const semantic::Scoping& scoping = ctx.scoping.scoping();
  const SymbolId symbol = declaration->id.symbol_id;
  bool typed = false;
  // Serialisation looks an enum up only through a type reference, so one that is never used as a
  // type needs no entry.
  for (const ReferenceId reference : scoping.get_resolved_reference_ids(symbol)) {
    if (intersects(scoping.get_reference(reference).flags, ReferenceFlags::Type)) {
      typed = true;
      break;
    }
  }
  if (!typed) return;
  // The kinds are 0 for all strings, 1 for all numbers and 2 for anything else, read back as
  // `String`, `Number` and `Object`. An enum without members keeps the starting 2.
  uint8_t kind = 2;
  for (const TSEnumMember& member : declaration->body.members) {
    const Expression& init = member.initializer;
    if (init.is_none() || init.as_numeric_literal() != nullptr ||
        init.as_unary_expression() != nullptr) {
      // A member that disagrees with an earlier one settles the enum as mixed. In `enum E { A, B =
      // "x" }`, A has no initialiser and sets 1, then B finds 1 and the loop ends with 2.
      if (kind == 0) {
        kind = 2;
        break;
      }
      kind = 1;
    } else if (init.as_string_literal() != nullptr || init.as_template_literal() != nullptr) {
      if (kind == 1) {
        kind = 2;
        break;
      }
      kind = 0;
    } else {
      kind = 2;
      break;
    }
  }
  enum_kinds_[symbol] = kind;
}

// --- Serialisation

Expression LegacyDecoratorMetadata::serialize_annotation(const TSTypeAnnotation* annotation,
                                                         TraverseCtx& ctx) {
  if (annotation == nullptr) return global("Object", ctx);
  return serialize_type_annotation(annotation->type_annotation, ctx);
}

Expression LegacyDecoratorMetadata::serialize_parameter_types(const FormalParameters& params,
                                                              TraverseCtx& ctx) {
  Allocator& allocator = ctx.ast.allocator();
  ArrayExpression array;
  array.elements = ArenaVec<ArrayExpressionElement>::with_capacity_in(
      params.items.len() + (params.rest != nullptr ? 1 : 0), allocator);
  for (const FormalParameter& param : params.items) {
    array.elements.push(
        ArrayExpressionElement::from_expression(serialize_annotation(param.type_annotation, ctx)));
  }
  // The rest parameter is stored apart from the items, so it is added separately and takes the
  // last position.
  if (params.rest != nullptr) {
    array.elements.push(ArrayExpressionElement::from_expression(
        serialize_annotation(params.rest->type_annotation, ctx)));
  }
  return Expression::from_array_expression(alloc_node(allocator, array));
}

Expression LegacyDecoratorMetadata::serialize_type_annotation(const TSType& type,
                                                              TraverseCtx& ctx) {
  // serialize dereferences budget_, so a type is first handed in here. The recursion below calls
  // serialize directly and stays within the same budget.
  return with_nesting_budget(budget_, [&] { return serialize(type, ctx); });
}

Expression LegacyDecoratorMetadata::serialize(const TSType& type, TraverseCtx& ctx) {
  NestingLevel level(*budget_);
  // Past the nesting limit the type becomes `Object` and the walk goes no deeper. Only the first
  // refusal reports an error, so one deep type does not flood the list.
  if (level.refused()) {
    if (level.first_refusal()) ctx.state->errors.push_back(nesting_too_deep_error(type.span()));
    return global("Object", ctx);
  }
  // This has to come before any part of the type is serialised, because the whole type is started
  // over.
  if (budget_->stack_low()) return level.again([&] { return serialize(type, ctx); });
  // The casts below rely on the kind alone to say what the address points to, so a case must cast
  // to the node type of its own label.
  const void* node = type.address();
  switch (type.kind()) {
    case TSTypeKind::TSVoidKeyword:
    case TSTypeKind::TSUndefinedKeyword:
    case TSTypeKind::TSNeverKeyword:
    case TSTypeKind::TSNullKeyword:
      return build_void_zero(ctx.ast);
    case TSTypeKind::TSBooleanKeyword:
      return global("Boolean", ctx);
    case TSTypeKind::TSNumberKeyword:
      return global("Number", ctx);
    case TSTypeKind::TSStringKeyword:
    case TSTypeKind::TSTemplateLiteralType:
      return global("String", ctx);
    case TSTypeKind::TSBigIntKeyword:
      return global("BigInt", ctx);
    case TSTypeKind::TSSymbolKeyword:
      return global("Symbol", ctx);
    case TSTypeKind::TSArrayType:
    case TSTypeKind::TSTupleType:
      return global("Array", ctx);
    case TSTypeKind::TSFunctionType:
    case TSTypeKind::TSConstructorType:
      return global("Function", ctx);
    case TSTypeKind::TSLiteralType: {
      const TSLiteral& literal = static_cast<const TSLiteralType*>(node)->literal;
      if (literal.as_boolean_literal() != nullptr) return global("Boolean", ctx);
      if (literal.as_numeric_literal() != nullptr) return global("Number", ctx);
      if (literal.as_bigint_literal() != nullptr) return global("BigInt", ctx);
      // A negative literal is a unary expression around the number: `-1` gives `Number` and `-1n`
      // gives `BigInt`.
      if (const UnaryExpression* negated = literal.as_unary_expression()) {
        if (negated->argument.as_bigint_literal() != nullptr) return global("BigInt", ctx);
        if (negated->argument.as_numeric_literal() != nullptr) return global("Number", ctx);
        return global("Object", ctx);
      }
      return global("String", ctx);
    }
    case TSTypeKind::TSTypePredicate:
      // An `asserts x` function returns nothing, while `x is T` returns a boolean.
      return static_cast<const TSTypePredicate*>(node)->asserts ? build_void_zero(ctx.ast)
                                                                : global("Boolean", ctx);
    case TSTypeKind::TSTypeOperator: {
      const TSTypeOperator& op = *static_cast<const TSTypeOperator*>(node);
      // `readonly` does not change the runtime value, so `readonly string[]` gives `Array`. Other
      // operators, such as `keyof`, have no single constructor.
      if (op.operator_ == TSTypeOperatorOperator::Readonly)
        return serialize(op.type_annotation, ctx);
      return global("Object", ctx);
    }
    case TSTypeKind::TSParenthesizedType:
      return serialize(static_cast<const TSParenthesizedType*>(node)->type_annotation, ctx);
    case TSTypeKind::JSDocNullableType:
      return serialize(static_cast<const JSDocNullableType*>(node)->type_annotation, ctx);
    case TSTypeKind::JSDocNonNullableType:
      return serialize(static_cast<const JSDocNonNullableType*>(node)->type_annotation, ctx);
    case TSTypeKind::TSUnionType:
    case TSTypeKind::TSIntersectionType: {
      const ArenaVec<TSType>& members = type.kind() == TSTypeKind::TSUnionType
                                            ? static_cast<const TSUnionType*>(node)->types
                                            : static_cast<const TSIntersectionType*>(node)->types;
      std::vector<const TSType*> list;
      list.reserve(members.len());
      for (const TSType& member : members) list.push_back(&member);
      return reduce(list.data(), list.size(), type.kind() == TSTypeKind::TSIntersectionType, ctx);
    }
    case TSTypeKind::TSConditionalType: {
      const TSConditionalType& conditional = *static_cast<const TSConditionalType*>(node);
      // The condition cannot be decided here, so the two outcomes are treated as a union: `T
      // extends U ? "a" : "b"` gives `String`, while branches of different types give `Object`.
      const TSType* branches[2] = {&conditional.true_type, &conditional.false_type};
      return reduce(branches, 2, false, ctx);
    }
    case TSTypeKind::TSTypeReference:
      return serialize_type_reference(*static_cast<const TSTypeReference*>(node), ctx);
    default:
      return global("Object", ctx);
  }
}

Expression LegacyDecoratorMetadata::reduce(const TSType* const* types, size_t count,
                                           bool is_intersection, TraverseCtx& ctx) {
  // Members are folded into one value that all of them must share. `"a" | "b"` gives `String`, and
  // `string | number` gives `Object`. For `string | null` without strict null checks, null is
  // skipped and `String` remains; with them, null becomes `void 0`, which differs from `String`,
  // so the answer is `Object`.
  Expression result;
  for (size_t i = 0; i < count; ++i) {
    // The checks below look at the kind, so without this step a `(null)` in parentheses would slip
    // past them.
    const TSType member = without_parenthesized(*types[i]);
    const TSTypeKind kind = member.kind();
    if (is_intersection) {
      // `unknown` adds nothing to an intersection, just as `never` adds nothing to a union, so
      // each is skipped in its own case.
      if (kind == TSTypeKind::TSUnknownKeyword) continue;
      if (kind == TSTypeKind::TSAnyKeyword || kind == TSTypeKind::TSTypeReference) {
        return global("Object", ctx);
      }
      if (kind == TSTypeKind::TSNeverKeyword) return build_void_zero(ctx.ast);
    } else {
      if (kind == TSTypeKind::TSNeverKeyword) continue;
      if (!strict_null_checks_ &&
          (kind == TSTypeKind::TSNullKeyword || kind == TSTypeKind::TSUndefinedKeyword)) {
        continue;
      }
      // A type reference would serialise to a guarded conditional expression rather than a plain
      // constructor name, so it ends the fold with `Object` before that is built.
      if (kind == TSTypeKind::TSAnyKeyword || kind == TSTypeKind::TSUnknownKeyword ||
          kind == TSTypeKind::TSTypeReference) {
        return global("Object", ctx);
      }
    }
    const Expression value = serialize(member, ctx);
    // No later member can narrow `Object` again, so the rest need not be serialised.
    if (is_identifier(value, "Object")) return value;
    if (result.is_none()) {
      result = value;
    } else if (!content_eq(value, result)) {
      return global("Object", ctx);
    }
  }
  // Nothing is left when every member was skipped, as in `never | never`.
  return result.is_some() ? result : build_void_zero(ctx.ast);
}

Expression LegacyDecoratorMetadata::serialize_type_reference(const TSTypeReference& reference,
                                                             TraverseCtx& ctx) {
  // The root and the parts of a qualified name, in source order.
  std::vector<const IdentifierName*> parts;
  const TSTypeName* at = &reference.type_name;
  while (const TSQualifiedName* qualified = at->as_qualified_name()) {
    parts.push_back(&qualified->right);
    at = &qualified->left;
  }
  const IdentifierReference* root = at->as_identifier_reference();
  if (root == nullptr) return global("Object", ctx);
  // A reserved word (`x: const`, which the type grammar accepts as a name)
  // names no value: read as one it would not parse.
  if (is_reserved_keyword(root->name.as_str())) return global("Object", ctx);
  const semantic::Scoping& scoping = ctx.scoping.scoping();
  // A name without a reference id and one that resolved to nothing both give an empty symbol, and
  // both are treated as globals from here on.
  const SymbolId symbol = root->reference_id.is_some()
                              ? scoping.get_reference(root->reference_id).symbol_id
                              : SymbolId();
  if (parts.empty()) {
    if (symbol.is_some()) {
      // This applies to a bare enum name only; a qualified name such as `N.E` goes on to the
      // guarded form below.
      if (auto found = enum_kinds_.find(symbol); found != enum_kinds_.end()) {
        return global(found->second == 0   ? "String"
                      : found->second == 1 ? "Number"
                                           : "Object",
                      ctx);
      }
    } else if (root->name.as_str() == "ReadonlyArray") {
      // Reached only when the name resolves to no symbol, so a type of that name declared in the
      // program is judged by its own symbol.
      return global("Array", ctx);
    }
  }
  // These symbols stand for types with no value at run time, so reading the name would fail or
  // find something unrelated.
  if (symbol.is_some() && intersects(scoping.symbol_flags(symbol),
                                     SymbolFlags::TypeParameter | SymbolFlags::Interface |
                                         SymbolFlags::TypeAlias | SymbolFlags::TypeImport)) {
    return global("Object", ctx);
  }
  Allocator& allocator = ctx.ast.allocator();
  // `A`, `A.P1`, ... each built anew.
  auto name_up_to = [&](size_t count) {
    IdentifierReference* head = alloc_node(allocator, IdentifierReference{});
    head->name = root->name;
    head->reference_id = symbol.is_some()
                             ? ctx.scoping.create_bound_reference(symbol, ReferenceFlags::Read)
                             : ctx.scoping.create_unbound_reference(
                                   root->name, ReferenceFlags::Read | ReferenceFlags::Type);
    Expression expression = Expression::from_identifier_reference(head);
    for (size_t i = 0; i < count; ++i) {
      IdentifierName property;
      // The parts were gathered from the right, so they are read from the back. `A.B.C` is stored
      // as C, B: i = 0 takes index 1, which is B, and i = 1 takes index 0, which is C.
      property.name = parts[parts.size() - 1 - i]->name;
      expression = build_static_member_expression(Span(), expression, false, property, allocator);
    }
    return expression;
  };
  // The named value may not exist at run time, and `typeof` on an undeclared name does not throw.
  // `A.B` becomes `typeof A === "undefined" || typeof A.B === "undefined" ? Object : A.B`.
  Expression test = typeof_undefined(name_up_to(0), ctx);
  // Prefixes are tested from the shortest to the longest, so `||` stops before a property is read
  // from an undefined parent.
  for (size_t i = 1; i <= parts.size(); ++i) {
    LogicalExpression either;
    either.left = test;
    either.operator_ = LogicalOperator::Or;
    either.right = typeof_undefined(name_up_to(i), ctx);
    test = Expression::from_logical_expression(alloc_node(allocator, either));
  }
  ConditionalExpression choice;
  choice.test = test;
  choice.consequent = global("Object", ctx);
  choice.alternate = name_up_to(parts.size());
  return Expression::from_conditional_expression(alloc_node(allocator, choice));
}

}  // namespace nuv::transformer
