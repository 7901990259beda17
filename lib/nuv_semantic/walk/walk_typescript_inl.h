// The walk of TypeScript declarations, types and signatures.
// One family of the semantic walk (walk.h); included only by walk.cpp.
#pragma once

#include "nuv_semantic/walk/walk.h"

namespace nuv::semantic {

// The alias name is bound before the scope is opened and so belongs to the enclosing scope, while
// the type parameters go into the alias's own scope: for `type A<T> = T[]`, `A` is visible outside
// and `T` only inside. Type parameters come before the aliased type, which refers to them.
template <WalkMode kMode>
void Walk<kMode>::type_alias(ast::TSTypeAliasDeclaration& node) {
  enter(node);
  if (node.declare) ++ambient();
  if constexpr (kBuild) b_->bind_type_alias(node);
  binding_identifier(node.id);
  open_scope(ScopeFlags::None, node.scope_id);
  if (node.type_parameters) type_parameter_declaration(*node.type_parameters);
  ts_type(node.type_annotation);
  close_scope();
  if (node.declare) --ambient();
  leave();
}

// Follows the same order as a type alias: name outside, type parameters inside. The heritage list
// and the body are both walked with the scope open, so in `interface I<T> extends A<T> { x: T }`
// each `T` can reach the parameter.
template <WalkMode kMode>
void Walk<kMode>::interface(ast::TSInterfaceDeclaration& node) {
  enter(node);
  if (node.declare) ++ambient();
  if constexpr (kBuild) b_->bind_interface(node);
  binding_identifier(node.id);
  open_scope(ScopeFlags::None, node.scope_id);
  if (node.type_parameters) type_parameter_declaration(*node.type_parameters);
  for (ast::TSInterfaceHeritage& heritage : node.extends) {
    enter(heritage);
    // Set anew for each heritage entry, directly before the name it is meant for. The type
    // arguments are walked afterwards and set flags of their own.
    pending() = ReferenceFlags::Type;
    ts_type_name(heritage.expression);
    if (heritage.type_arguments) type_parameter_instantiation(*heritage.type_arguments);
    leave();
  }
  ast::TSInterfaceBody& body = *node.body;
  enter(body);
  // `this->` is needed because the loop variable has the same name as the method and hides it.
  for (ast::TSSignature signature : body.body) this->signature(signature);
  leave();
  close_scope();
  if (node.declare) --ambient();
  leave();
}

// The enum's name is bound in the enclosing scope and its members in the scope of the body.
// Evaluation and checks follow once the whole body has been walked, still inside the enum node and
// with the ambient count still raised.
template <WalkMode kMode>
void Walk<kMode>::enum_declaration(ast::TSEnumDeclaration& node) {
  enter(node);
  if (node.declare) ++ambient();
  if constexpr (kBuild) b_->bind_enum(node);
  binding_identifier(node.id);
  ast::TSEnumBody& body = node.body;
  enter(body);
  open_scope(ScopeFlags::None, body.scope_id);
  for (ast::TSEnumMember& member : body.members) {
    enter(member);
    // Bound before name and initializer are visited, so that in `enum E { A = 1, B = A + 1 }` the
    // initializer of `B` is walked with `A` already in the body's scope.
    if constexpr (kBuild) {
      b_->bind_enum_member(member);
    } else {
      // With no builder to make the symbol, it is only counted. The count has to be kept here
      // because member names are walked as plain names or literals and never pass through
      // binding_identifier().
      ++stats_->symbols;
    }
    enum_member_name(member.id);
    if (member.initializer.is_some()) expression(member.initializer);
    leave();
  }
  close_scope();
  leave();
  if constexpr (kBuild) {
    // Waits until the loop is done, so that every member is bound and every initializer walked
    // before values are worked out. It also precedes the check of the initializers below, and that
    // order should be kept. evaluate_enum_members can switch the step off.
    if (b_->evaluate_enum_members) b_->evaluate_enum(node);
  }
  if (checks()) check_enum_member_initializers(*b_, node);
  if (node.declare) --ambient();
  leave();
}

// The four forms are `A`, `"b"`, `["c"]` and a template in brackets. None is a reference, so no
// flags are set for them.
template <WalkMode kMode>
void Walk<kMode>::enum_member_name(ast::TSEnumMemberName name) {
  using K = ast::TSEnumMemberNameKind;
  switch (name.kind()) {
    case K::Identifier:
      identifier_name(node_of<ast::IdentifierName>(name));
      break;
    case K::String:
    case K::ComputedString:
      string_literal(node_of<ast::StringLiteral>(name), false);
      break;
    case K::TemplateString:
      template_literal(node_of<ast::TemplateLiteral>(name));
      break;
  }
}

// Opens no scope: the three callers do that first, as they know the scope id and the flags. A new
// caller must open a scope before the call and close it after, or the block's declarations land in
// the enclosing scope.
template <WalkMode kMode>
void Walk<kMode>::module_block(ast::TSModuleBlock& block) {
  enter(block);
  directives(block.directives);
  statements(block.body);
  leave();
}

// The name is a string, as in `declare module "m" { }`, so no symbol is bound for it here, unlike
// for a namespace.
template <WalkMode kMode>
void Walk<kMode>::ts_module_declaration(ast::TSModuleDeclaration& node) {
  enter(node);
  if (node.declare) ++ambient();
  string_literal(node.id, true);
  ScopeFlags flags = ScopeFlags::NamespaceBody;
  // The directive is looked for ahead of the walk because the flags are handed over when the scope
  // is opened, before module_block() gets to the directives.
  if (ast::has_use_strict_directive(node)) flags |= ScopeFlags::StrictMode;
  open_scope(flags, node.scope_id);
  // There may be no body, as in `declare module "m";`. The scope is opened and closed all the
  // same.
  if (node.body) module_block(*node.body);
  close_scope();
  if (checks()) check_ambient_module(*b_, node);
  if (node.declare) --ambient();
  leave();
}

// Walks one name of a namespace and calls itself for the next part of a dotted one. `namespace
// A.B.C {}` makes three nested calls with three scopes: `A` is bound in the enclosing scope, `B`
// in the scope of `A` and `C` in that of `B`. Since the calls nest, each takes a walk level.
template <WalkMode kMode>
void Walk<kMode>::namespace_declaration(ast::TSNamespaceDeclaration& node) {
  NUV_WALK_LEVEL(node.span, 1, namespace_declaration(node))
  enter(node);
  if (node.declare) ++ambient();
  if constexpr (kBuild) b_->bind_namespace(node);
  binding_identifier(node.id);
  // Stays null for every part of a dotted name but the last: for `A.B.C` only the call for `C` has
  // a block. The code below uses it to tell the two cases apart, so a `"use strict"` directive
  // marks only the scope of `C`.
  ast::TSModuleBlock* block = nullptr;
  if (node.body.kind() == ast::TSModuleDeclarationBodyKind::TSModuleBlock) {
    block = &node_of<ast::TSModuleBlock>(node.body);
  }
  ScopeFlags flags = ScopeFlags::NamespaceBody;
  if (block && ast::has_use_strict_directive(*block)) flags |= ScopeFlags::StrictMode;
  open_scope(flags, node.scope_id);
  if (block) {
    module_block(*block);
  } else {
    // `namespace A.B {}`: the inner declaration opens its own scope here.
    namespace_declaration(node_of<ast::TSNamespaceDeclaration>(node.body));
  }
  close_scope();
  if (checks()) {
    check_namespace_placement(*b_, node);
    // A dotted name checks its innermost block once, at the declaration
    // that holds it.
    if (block) check_export_assignment(*b_, block->body);
  }
  if (node.declare) --ambient();
  leave();
}

// `global` is a keyword here and not a name, so nothing is bound for it. The augmentation check
// runs before the scope is opened and the placement check after it is closed; both therefore run
// with the enclosing scope current.
template <WalkMode kMode>
void Walk<kMode>::global_declaration(ast::TSGlobalDeclaration& node) {
  enter(node);
  if (node.declare) ++ambient();
  if (checks()) check_global_augmentation(*b_, node);
  open_scope(ScopeFlags::NamespaceBody, node.scope_id);
  module_block(node.body);
  close_scope();
  if (checks()) check_namespace_placement(*b_, node);
  if (node.declare) --ambient();
  leave();
}

// Binds the local name, then walks what it stands for. The flags tell what the target may be:
// `import type x = A.B` asks for a type only, and `import x = A.B` for a value or a type.
template <WalkMode kMode>
void Walk<kMode>::import_equals(ast::TSImportEqualsDeclaration& node) {
  enter(node);
  if constexpr (kBuild) b_->bind_import_equals(node);
  binding_identifier(node.id);
  pending() = node.import_kind == ast::ImportOrExportKind::Type
                  ? ReferenceFlags::Type
                  : ReferenceFlags::Read | ReferenceFlags::Type;
  using K = ast::TSModuleReferenceKind;
  switch (node.module_reference.kind()) {
    case K::ExternalModuleReference: {
      auto& external = node_of<ast::TSExternalModuleReference>(node.module_reference);
      enter(external);
      string_literal(external.expression, true);
      leave();
      break;
    }
    case K::IdentifierReference:
      // The single name in `import x = A` is marked as a qualifier here; for `A.B`
      // qualified_name() adds the same flag itself.
      pending() |= ReferenceFlags::Qualifier;
      identifier_reference(node_of<ast::IdentifierReference>(node.module_reference));
      break;
    case K::QualifiedName:
      qualified_name(node_of<ast::TSQualifiedName>(node.module_reference));
      break;
  }
  // Clears what is left. The `require("m")` form walks only a string and has no reference to use
  // the flags, which would otherwise pass to the next reference in the walk.
  pending() = ReferenceFlags::None;
  leave();
}

template <WalkMode kMode>
void Walk<kMode>::type_annotation(ast::TSTypeAnnotation& annotation) {
  enter(annotation);
  ts_type(annotation.type_annotation);
  // Runs after the type has been walked and once per annotation, on the outermost type only; types
  // nested in it do not pass through here unless they have an annotation of their own.
  if (checks()) check_jsdoc_type(*b_, annotation.type_annotation);
  leave();
}

template <WalkMode kMode>
void Walk<kMode>::type_parameter_declaration(ast::TSTypeParameterDeclaration& declaration) {
  enter(declaration);
  for (ast::TSTypeParameter& param : declaration.params) type_parameter(param, false);
  leave();
}

// Serves both declared parameters and `infer U`; in_infer is true only for the latter and is
// passed on to the binder. The parameter is bound before its constraint and default are walked, so
// in `T extends Box<T>` the inner `T` finds it already bound.
template <WalkMode kMode>
void Walk<kMode>::type_parameter(ast::TSTypeParameter& param, bool in_infer) {
  enter(param);
  if constexpr (kBuild) b_->bind_type_parameter(param, in_infer);
  binding_identifier(param.name);
  if (param.constraint.is_some()) ts_type(param.constraint);
  if (param.default_.is_some()) ts_type(param.default_);
  leave();
}

template <WalkMode kMode>
void Walk<kMode>::type_parameter_instantiation(ast::TSTypeParameterInstantiation& instantiation) {
  enter(instantiation);
  for (ast::TSType type : instantiation.params) ts_type(type);
  leave();
}

// Dispatches on the kind of type and takes one walk level per nested type, so `A[][]` uses three:
// two arrays and the reference. Keyword types have no children and are leaves. Types that declare
// names open a scope; the rest only enter, walk their parts and leave.
template <WalkMode kMode>
void Walk<kMode>::ts_type(ast::TSType type) {
  NUV_WALK_LEVEL(type.span(), 1, ts_type(type))
  using K = ast::TSTypeKind;
  switch (type.kind()) {
    case K::TSAnyKeyword:
      leaf(node_of<ast::TSAnyKeyword>(type));
      break;
    case K::TSBigIntKeyword:
      leaf(node_of<ast::TSBigIntKeyword>(type));
      break;
    case K::TSBooleanKeyword:
      leaf(node_of<ast::TSBooleanKeyword>(type));
      break;
    case K::TSIntrinsicKeyword:
      leaf(node_of<ast::TSIntrinsicKeyword>(type));
      break;
    case K::TSNeverKeyword:
      leaf(node_of<ast::TSNeverKeyword>(type));
      break;
    case K::TSNullKeyword:
      leaf(node_of<ast::TSNullKeyword>(type));
      break;
    case K::TSNumberKeyword:
      leaf(node_of<ast::TSNumberKeyword>(type));
      break;
    case K::TSObjectKeyword:
      leaf(node_of<ast::TSObjectKeyword>(type));
      break;
    case K::TSStringKeyword:
      leaf(node_of<ast::TSStringKeyword>(type));
      break;
    case K::TSSymbolKeyword:
      leaf(node_of<ast::TSSymbolKeyword>(type));
      break;
    case K::TSThisType:
      leaf(node_of<ast::TSThisType>(type));
      break;
    case K::TSUndefinedKeyword:
      leaf(node_of<ast::TSUndefinedKeyword>(type));
      break;
    case K::TSUnknownKeyword:
      leaf(node_of<ast::TSUnknownKeyword>(type));
      break;
    case K::TSVoidKeyword:
      leaf(node_of<ast::TSVoidKeyword>(type));
      break;
    case K::TSArrayType: {
      auto& node = node_of<ast::TSArrayType>(type);
      enter(node);
      ts_type(node.element_type);
      leave();
      break;
    }
    case K::TSConditionalType: {
      auto& node = node_of<ast::TSConditionalType>(type);
      enter(node);
      // Walked before the scope is opened: it belongs to the surroundings and must not see the
      // names that the extends part infers.
      ts_type(node.check_type);
      // `infer` parameters of the extends part are seen by the true branch
      // only.
      open_scope(ScopeFlags::ConditionalType, node.scope_id);
      ts_type(node.extends_type);
      ts_type(node.true_type);
      close_scope();
      // Comes after close_scope(): in `T extends (infer U)[] ? U : U` the first result is the
      // inferred `U`, while the last one is looked up outside.
      ts_type(node.false_type);
      leave();
      break;
    }
    case K::TSConstructorType: {
      auto& node = node_of<ast::TSConstructorType>(type);
      enter(node);
      // Type parameters, parameters and return type share this one scope, so the return type can
      // name both `T` and the parameters, as in `new <T>(x: T) => T`. A constructor type has no
      // `this` parameter to walk, unlike the function type below.
      open_scope(ScopeFlags::None, node.scope_id);
      if (node.type_parameters) type_parameter_declaration(*node.type_parameters);
      formal_parameters(*node.params);
      type_annotation(*node.return_type);
      close_scope();
      leave();
      break;
    }
    case K::TSFunctionType: {
      auto& node = node_of<ast::TSFunctionType>(type);
      enter(node);
      open_scope(ScopeFlags::None, node.scope_id);
      if (node.type_parameters) type_parameter_declaration(*node.type_parameters);
      if (node.this_param) this_parameter(*node.this_param);
      formal_parameters(*node.params);
      // Dereferenced without a test: a function type always has a return type after `=>`, whereas
      // the signatures in signature() may leave it out.
      type_annotation(*node.return_type);
      close_scope();
      leave();
      break;
    }
    case K::TSImportType:
      import_type(node_of<ast::TSImportType>(type));
      break;
    case K::TSIndexedAccessType: {
      auto& node = node_of<ast::TSIndexedAccessType>(type);
      enter(node);
      ts_type(node.object_type);
      ts_type(node.index_type);
      leave();
      break;
    }
    case K::TSInferType: {
      auto& node = node_of<ast::TSInferType>(type);
      enter(node);
      // Bound while the scope of the enclosing conditional type is open. The check runs
      // afterwards, when the parameter is already bound.
      type_parameter(*node.type_parameter, true);
      if (checks()) check_infer_type(*b_, node);
      leave();
      break;
    }
    case K::TSIntersectionType: {
      auto& node = node_of<ast::TSIntersectionType>(type);
      enter(node);
      for (ast::TSType member : node.types) ts_type(member);
      leave();
      break;
    }
    case K::TSLiteralType: {
      auto& node = node_of<ast::TSLiteralType>(type);
      enter(node);
      ts_literal(node.literal);
      leave();
      break;
    }
    case K::TSMappedType: {
      auto& node = node_of<ast::TSMappedType>(type);
      enter(node);
      // Holds the key alone: in `{ [K in keyof T as N]: T[K] }`, `K` is bound here first and can
      // then be used by the `as` part and the value type, both of which may be missing.
      open_scope(ScopeFlags::None, node.scope_id);
      if constexpr (kBuild) b_->bind_mapped_type_parameter(node);
      binding_identifier(node.key);
      ts_type(node.constraint);
      if (node.name_type.is_some()) ts_type(node.name_type);
      if (node.type_annotation.is_some()) ts_type(node.type_annotation);
      close_scope();
      leave();
      break;
    }
    case K::TSNamedTupleMember: {
      auto& node = node_of<ast::TSNamedTupleMember>(type);
      enter(node);
      // The label is only a name: in `[x: string]`, `x` refers to nothing and binds nothing.
      identifier_name(node.label);
      tuple_element(node.element_type);
      leave();
      break;
    }
    case K::TSTemplateLiteralType: {
      auto& node = node_of<ast::TSTemplateLiteralType>(type);
      enter(node);
      // All text parts are visited first and then all types, not in source order: for a template
      // with the text `a`, a type `T` and the text `b`, the order is `a`, `b`, `T`.
      for (ast::TemplateElement& quasi : node.quasis) leaf(quasi);
      for (ast::TSType member : node.types) ts_type(member);
      leave();
      break;
    }
    case K::TSTupleType: {
      auto& node = node_of<ast::TSTupleType>(type);
      enter(node);
      for (ast::TSTupleElement element : node.element_types) tuple_element(element);
      leave();
      break;
    }
    case K::TSTypeLiteral: {
      auto& node = node_of<ast::TSTypeLiteral>(type);
      enter(node);
      for (ast::TSSignature member : node.members) signature(member);
      leave();
      break;
    }
    case K::TSTypeOperator: {
      auto& node = node_of<ast::TSTypeOperator>(type);
      enter(node);
      ts_type(node.type_annotation);
      leave();
      break;
    }
    case K::TSTypePredicate: {
      auto& node = node_of<ast::TSTypePredicate>(type);
      enter(node);
      // In `x is string`, `x` is walked as a plain name and makes no reference; otherwise the
      // subject is `this`, a leaf. The type is missing for a bare `asserts x`.
      if (node.parameter_name.kind() == ast::TSTypePredicateNameKind::Identifier) {
        identifier_name(node_of<ast::IdentifierName>(node.parameter_name));
      } else {
        leaf(node_of<ast::TSThisType>(node.parameter_name));
      }
      if (node.type_annotation) type_annotation(*node.type_annotation);
      if (checks()) check_type_predicate(*b_, node);
      leave();
      break;
    }
    case K::TSTypeQuery: {
      auto& node = node_of<ast::TSTypeQuery>(type);
      enter(node);
      // `typeof a` in a type names a value, so the flag differs from that of an ordinary type
      // reference. For `typeof a.b`, qualified_name() finds pending() set and adds Qualifier to
      // it, which gives ValueInType | Qualifier for `a`.
      pending() = ReferenceFlags::ValueInType;
      if (node.expr_name.kind() == ast::TSTypeQueryExprNameKind::TSImportType) {
        import_type(node_of<ast::TSImportType>(node.expr_name));
      } else {
        // With the import form ruled out, the remaining tags are those of TSTypeName and the node
        // can be rewrapped unchanged.
        ts_type_name(
            ast::TSTypeName::from_raw_parts(node.expr_name.tag(), node.expr_name.address()));
      }
      if (node.type_arguments) type_parameter_instantiation(*node.type_arguments);
      // In `typeof import("m")` no identifier takes up the flag, so it is cleared here before it
      // can reach an unrelated reference.
      pending() = ReferenceFlags::None;
      leave();
      break;
    }
    case K::TSTypeReference: {
      auto& node = node_of<ast::TSTypeReference>(type);
      enter(node);
      // Must directly precede the name. In `A<B>` this flag is for `A`; `B` is a type reference of
      // its own and sets the flag again when ts_type() reaches it.
      pending() = ReferenceFlags::Type;
      ts_type_name(node.type_name);
      if (node.type_arguments) type_parameter_instantiation(*node.type_arguments);
      leave();
      break;
    }
    case K::TSUnionType: {
      auto& node = node_of<ast::TSUnionType>(type);
      enter(node);
      for (ast::TSType member : node.types) ts_type(member);
      leave();
      break;
    }
    case K::TSParenthesizedType: {
      auto& node = node_of<ast::TSParenthesizedType>(type);
      enter(node);
      ts_type(node.type_annotation);
      leave();
      break;
    }
    case K::JSDocNullableType: {
      auto& node = node_of<ast::JSDocNullableType>(type);
      enter(node);
      ts_type(node.type_annotation);
      leave();
      break;
    }
    case K::JSDocNonNullableType: {
      auto& node = node_of<ast::JSDocNonNullableType>(type);
      enter(node);
      ts_type(node.type_annotation);
      leave();
      break;
    }
    case K::JSDocUnknownType:
      leaf(node_of<ast::JSDocUnknownType>(type));
      break;
  }
}

// Optional and rest elements, as in `[A?, ...B[]]`, are allowed only in a tuple and are not kinds
// of TSType, so they are sorted out by tag here. Every other tag is shared with TSType, which
// makes the rewrap in `default` valid.
template <WalkMode kMode>
void Walk<kMode>::tuple_element(ast::TSTupleElement element) {
  switch (element.tag()) {
    case uint8_t(ast::TSTupleElementKind::OptionalType): {
      auto& node = node_of<ast::TSOptionalType>(element);
      enter(node);
      ts_type(node.type_annotation);
      leave();
      break;
    }
    case uint8_t(ast::TSTupleElementKind::RestType): {
      auto& node = node_of<ast::TSRestType>(element);
      enter(node);
      ts_type(node.type_annotation);
      leave();
      break;
    }
    default:
      ts_type(ast::TSType::from_raw_parts(element.tag(), element.address()));
      break;
  }
}

// Literals that need more than a visit go to the methods also used for expressions. The unary case
// is there for negative numbers: `-1` as a type is a minus sign applied to the literal `1`.
template <WalkMode kMode>
void Walk<kMode>::ts_literal(ast::TSLiteral literal) {
  using K = ast::TSLiteralKind;
  switch (literal.kind()) {
    case K::BooleanLiteral:
      leaf(node_of<ast::BooleanLiteral>(literal));
      break;
    case K::NumericLiteral:
      numeric_literal(node_of<ast::NumericLiteral>(literal));
      break;
    case K::BigIntLiteral:
      leaf(node_of<ast::BigIntLiteral>(literal));
      break;
    case K::StringLiteral:
      string_literal(node_of<ast::StringLiteral>(literal), true);
      break;
    case K::TemplateLiteral:
      template_literal(node_of<ast::TemplateLiteral>(literal));
      break;
    case K::UnaryExpression:
      unary_expression(node_of<ast::UnaryExpression>(literal));
      break;
  }
}

// Expects the caller to have set pending(), which is meant for the leftmost identifier of the
// name. `this`, as in `typeof this.x`, is a leaf and takes no flags.
template <WalkMode kMode>
void Walk<kMode>::ts_type_name(ast::TSTypeName name) {
  NUV_WALK_LEVEL(name.span(), 1, ts_type_name(name))
  using K = ast::TSTypeNameKind;
  switch (name.kind()) {
    case K::IdentifierReference:
      identifier_reference(node_of<ast::IdentifierReference>(name));
      break;
    case K::QualifiedName:
      qualified_name(node_of<ast::TSQualifiedName>(name));
      break;
    case K::ThisExpression:
      leaf(node_of<ast::ThisExpression>(name));
      break;
  }
}

template <WalkMode kMode>
void Walk<kMode>::qualified_name(ast::TSQualifiedName& name) {
  // `A.B.C` nests to the left: walked in a loop, outermost first.
  ast::WorkStack<ast::TSQualifiedName*, 8> names;
  ast::TSQualifiedName* at = &name;
  for (;;) {
    enter(*at);
    // The leftmost name of `A.B` must be a namespace-like symbol.
    pending() = is_empty(pending())
                    ? ReferenceFlags::Read | ReferenceFlags::Type | ReferenceFlags::Qualifier
                    : pending() | ReferenceFlags::Qualifier;
    names.push(at);
    if (at->left.kind() != ast::TSTypeNameKind::QualifiedName) break;
    at = &node_of<ast::TSQualifiedName>(at->left);
  }
  // The loop has gone past every qualified name, so this call meets only an identifier or `this`
  // and does not come back here.
  ts_type_name(at->left);
  // For `A.B.C` the stack holds `A.B.C` and `A.B`: after `A` come `B`, the end of `A.B`, then `C`
  // and the end of the whole. The right-hand names are plain names, as only `A` is looked up in a
  // scope.
  while (!names.empty()) {
    identifier_name(names.pop()->right);
    leave();
  }
}

// Walks `import("m", options).A.B<T>` in source order. The qualifier names members of the other
// module, so it has a walk of its own that makes no references, instead of going through
// qualified_name().
template <WalkMode kMode>
void Walk<kMode>::import_type(ast::TSImportType& node) {
  enter(node);
  string_literal(node.argument, false);
  if (node.options) object_expression(*node.options);
  if (node.qualifier.is_some()) import_type_qualifier(node.qualifier);
  if (node.type_arguments) type_parameter_instantiation(*node.type_arguments);
  leave();
}

template <WalkMode kMode>
void Walk<kMode>::import_type_qualifier(ast::TSImportTypeQualifier qualifier) {
  // `import("m").A.B` nests to the left: walked in a loop.
  ast::WorkStack<ast::TSImportTypeQualifiedName*, 8> names;
  // For `A.B` the loop runs once and ends on `A`; for a single `A` it does not run, the stack
  // stays empty and only the identifier is visited. Each node pushed here is left once in the loop
  // below.
  while (qualifier.kind() != ast::TSImportTypeQualifierKind::Identifier) {
    auto& node = node_of<ast::TSImportTypeQualifiedName>(qualifier);
    enter(node);
    names.push(&node);
    qualifier = node.left;
  }
  identifier_name(node_of<ast::IdentifierName>(qualifier));
  while (!names.empty()) {
    identifier_name(names.pop()->right);
    leave();
  }
}

// Walks one member of an interface body or type literal. Call, construct and method signatures
// open a scope for their type parameters and parameters; a property needs none here. Unlike in
// function types, the return type may be missing and is tested first.
template <WalkMode kMode>
void Walk<kMode>::signature(ast::TSSignature signature) {
  using K = ast::TSSignatureKind;
  switch (signature.kind()) {
    case K::IndexSignature:
      index_signature(node_of<ast::TSIndexSignature>(signature));
      break;
    case K::PropertySignature: {
      auto& node = node_of<ast::TSPropertySignature>(signature);
      enter(node);
      property_key(node.key, node.computed);
      if (node.type_annotation) type_annotation(*node.type_annotation);
      leave();
      break;
    }
    case K::CallSignatureDeclaration: {
      auto& node = node_of<ast::TSCallSignatureDeclaration>(signature);
      enter(node);
      open_scope(ScopeFlags::None, node.scope_id);
      if (node.type_parameters) type_parameter_declaration(*node.type_parameters);
      // The `this` parameter is stored apart from the others and is walked before them, in the
      // same scope. Construct signatures have none.
      if (node.this_param) this_parameter(*node.this_param);
      formal_parameters(*node.params);
      if (node.return_type) type_annotation(*node.return_type);
      close_scope();
      leave();
      break;
    }
    case K::ConstructSignatureDeclaration: {
      auto& node = node_of<ast::TSConstructSignatureDeclaration>(signature);
      enter(node);
      open_scope(ScopeFlags::None, node.scope_id);
      if (node.type_parameters) type_parameter_declaration(*node.type_parameters);
      formal_parameters(*node.params);
      if (node.return_type) type_annotation(*node.return_type);
      close_scope();
      leave();
      break;
    }
    case K::MethodSignature: {
      auto& node = node_of<ast::TSMethodSignature>(signature);
      enter(node);
      // Opened before the key, so a computed key such as `[k]` in `[k]<T>(x: T): void` is walked
      // inside the method's scope, though ahead of the point where `T` and `x` are bound.
      open_scope(ScopeFlags::None, node.scope_id);
      property_key(node.key, node.computed);
      if (node.type_parameters) type_parameter_declaration(*node.type_parameters);
      if (node.this_param) this_parameter(*node.this_param);
      formal_parameters(*node.params);
      if (node.return_type) type_annotation(*node.return_type);
      close_scope();
      leave();
      break;
    }
  }
}

}  // namespace nuv::semantic
