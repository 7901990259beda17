// The walk of functions, parameters and classes.
// One family of the semantic walk (walk.h); included only by walk.cpp.
#pragma once

#include "nuv_semantic/walk/walk.h"

namespace nuv::semantic {

template <WalkMode kMode>
void Walk<kMode>::function(ast::Function& node, ScopeFlags flags) {
  enter(node);
  if (node.declare) ++ambient();
  const bool is_declaration = node.type == ast::FunctionType::FunctionDeclaration ||
                              node.type == ast::FunctionType::TSDeclareFunction;
  if constexpr (kBuild) {
    if (is_declaration) b_->bind_function(node);
  }
  if (ast::has_use_strict_directive(node)) flags |= ScopeFlags::StrictMode;
  open_scope(flags, node.scope_id);
  if constexpr (kBuild) {
    if (!is_declaration) b_->bind_function(node);
  }
  if (node.id) binding_identifier(*node.id);
  uint32_t mark = 0;
  if constexpr (kBuild) mark = b_->resolution_mark();
  if (node.type_parameters) type_parameter_declaration(*node.type_parameters);
  if (node.this_param) this_parameter(*node.this_param);
  formal_parameters(*node.params);
  if (node.return_type) type_annotation(*node.return_type);
  // Defaults and annotations must not see the body's declarations.
  if constexpr (kBuild) b_->resolve_references_since(mark);
  (void)mark;
  if (node.body) function_body(*node.body);
  close_scope();
  if (checks() && is_javascript()) check_function_redeclarations_of(*b_, node);
  leave();
  if (node.declare) --ambient();
}

template <WalkMode kMode>
void Walk<kMode>::function_body(ast::FunctionBody& body) {
  enter(body);
  directives(body.directives);
  statements(body.statements);
  leave();
}

template <WalkMode kMode>
void Walk<kMode>::arrow(ast::ArrowFunctionExpression& node) {
  enter(node);
  ScopeFlags flags = ScopeFlags::Function | ScopeFlags::Arrow;
  ast::FunctionBody* block = nullptr;
  if (node.body.tag() == uint8_t(ast::ArrowFunctionBodyKind::FunctionBody)) {
    block = &node_of<ast::FunctionBody>(node.body);
    if (ast::has_use_strict_directive(*block)) flags |= ScopeFlags::StrictMode;
  }
  open_scope(flags, node.scope_id);
  uint32_t mark = 0;
  if constexpr (kBuild) mark = b_->resolution_mark();
  if (node.type_parameters) type_parameter_declaration(*node.type_parameters);
  formal_parameters(*node.params);
  if (node.return_type) type_annotation(*node.return_type);
  if constexpr (kBuild) b_->resolve_references_since(mark);
  (void)mark;
  if (block) {
    function_body(*block);
  } else {
    expression(as_expression(node.body));
  }
  close_scope();
  leave();
}

template <WalkMode kMode>
void Walk<kMode>::this_parameter(ast::TSThisParameter& param) {
  enter(param);
  if (param.type_annotation) type_annotation(*param.type_annotation);
  leave();
}

template <WalkMode kMode>
void Walk<kMode>::formal_parameters(ast::FormalParameters& params) {
  enter(params);
  for (ast::FormalParameter& param : params.items) {
    enter(param);
    if constexpr (kBuild) b_->bind_formal_parameter(params, param);
    parameter_decorators(param.decorators);
    binding_pattern(param.pattern);
    if (param.type_annotation) type_annotation(*param.type_annotation);
    if (param.initializer) expression(*param.initializer);
    leave();
  }
  if (params.rest) {
    ast::FormalParameterRest& rest = *params.rest;
    enter(rest);
    if constexpr (kBuild) b_->bind_rest_parameter(params, rest);
    parameter_decorators(rest.decorators);
    binding_rest_element(rest.rest);
    if (rest.type_annotation) type_annotation(*rest.type_annotation);
    leave();
  }
  if (checks() && params.kind == ast::FormalParameterKind::Signature) {
    check_signature_parameters(*b_, params);
  }
  leave();
}

template <WalkMode kMode>
void Walk<kMode>::parameter_decorators(ArenaVec<ast::Decorator>& list) {
  if (list.empty()) return;
  if constexpr (kBuild) {
    const ScopeId scope = b_->current_scope_id_;
    const ScopeId outside = b_->scoping_.scope_parent_id(scope);
    if (outside.is_none()) {
      internal_error("parameter decorators should always be visited from a function scope");
    }
    b_->current_scope_id_ = outside;
    decorators(list);
    b_->current_scope_id_ = scope;
  } else {
    decorators(list);
  }
}

template <WalkMode kMode>
void Walk<kMode>::decorators(ArenaVec<ast::Decorator>& list) {
  for (ast::Decorator& decorator : list) {
    enter(decorator);
    expression(decorator.expression);
    leave();
  }
}

template <WalkMode kMode>
void Walk<kMode>::class_(ast::Class& node) {
  enter(node);
  const bool is_declaration = node.type == ast::ClassType::ClassDeclaration;
  if constexpr (kBuild) {
    if (is_declaration) b_->bind_class(node);
  }
  decorators(node.decorators);
  if (node.declare) ++ambient();
  open_scope(ScopeFlags::StrictMode, node.scope_id);
  if constexpr (kBuild) {
    if (!is_declaration) b_->bind_class(node);
  }
  if (node.id) binding_identifier(*node.id);
  if (node.type_parameters) type_parameter_declaration(*node.type_parameters);
  if (node.super_class) {
    if (ambient() != 0) pending() = ReferenceFlags::ValueInType;
    expression(node.super_class->expression);
    pending() = ReferenceFlags::None;
    if (node.super_class->type_arguments) {
      type_parameter_instantiation(*node.super_class->type_arguments);
    }
  }
  for (ast::TSClassImplements& implements : node.implements) {
    enter(implements);
    pending() = ReferenceFlags::Type;
    ts_type_name(implements.expression);
    if (implements.type_arguments) type_parameter_instantiation(*implements.type_arguments);
    leave();
  }
  ast::ClassBody& body = *node.body;
  enter(body);
  if constexpr (kBuild) b_->class_table_builder_.declare_class_body(body, node.node_id);
  for (ast::ClassElement element : body.body) class_element(element);
  leave();
  close_scope();
  if (checks()) {
    check_class(*b_, node);
    check_class_redeclares_function(*b_, node);
    if (is_typescript()) check_class_typescript(*b_, node);
  }
  leave();
  if (node.declare) --ambient();
  if constexpr (kBuild) b_->class_table_builder_.leave_class();
}

template <WalkMode kMode>
void Walk<kMode>::class_element(ast::ClassElement element) {
  using K = ast::ClassElementKind;
  switch (element.kind()) {
    case K::StaticBlock: {
      auto& block = node_of<ast::StaticBlock>(element);
      enter(block);
      open_scope(ScopeFlags::StaticBlock, block.scope_id);
      statements(block.body);
      close_scope();
      leave();
      break;
    }
    case K::MethodDefinition: {
      auto& method = node_of<ast::MethodDefinition>(element);
      enter(method);
      decorators(method.decorators);
      const bool abstract = method.type == ast::MethodDefinitionType::TSAbstractMethodDefinition;
      property_key(method.key, method.computed && (abstract || ambient() != 0));
      function(*method.value, method_scope_flags(method.kind));
      if (checks()) check_method_definition(*b_, method);
      leave();
      break;
    }
    case K::PropertyDefinition: {
      auto& property = node_of<ast::PropertyDefinition>(element);
      enter(property);
      if (property.declare) ++ambient();
      decorators(property.decorators);
      const bool abstract =
          property.type == ast::PropertyDefinitionType::TSAbstractPropertyDefinition;
      property_key(property.key, property.computed && (abstract || ambient() != 0));
      if (property.type_annotation) type_annotation(*property.type_annotation);
      if (property.value.is_some()) expression(property.value);
      if (property.declare) --ambient();
      leave();
      break;
    }
    case K::AccessorProperty: {
      auto& accessor = node_of<ast::AccessorProperty>(element);
      enter(accessor);
      decorators(accessor.decorators);
      const bool abstract = accessor.type == ast::AccessorPropertyType::TSAbstractAccessorProperty;
      property_key(accessor.key, accessor.computed && (abstract || ambient() != 0));
      if (accessor.type_annotation) type_annotation(*accessor.type_annotation);
      if (accessor.value.is_some()) expression(accessor.value);
      leave();
      break;
    }
    case K::TSIndexSignature:
      index_signature(node_of<ast::TSIndexSignature>(element));
      break;
  }
}

template <WalkMode kMode>
ScopeFlags Walk<kMode>::method_scope_flags(ast::MethodDefinitionKind kind) {
  switch (kind) {
    case ast::MethodDefinitionKind::Constructor:
      return ScopeFlags::Function | ScopeFlags::Constructor;
    case ast::MethodDefinitionKind::Method:
      return ScopeFlags::Function;
    case ast::MethodDefinitionKind::Get:
      return ScopeFlags::Function | ScopeFlags::GetAccessor;
    case ast::MethodDefinitionKind::Set:
      return ScopeFlags::Function | ScopeFlags::SetAccessor;
  }
  return ScopeFlags::Function;
}

template <WalkMode kMode>
void Walk<kMode>::property_key(ast::PropertyKey key, bool value_in_type) {
  using K = ast::PropertyKeyKind;
  switch (key.kind()) {
    case K::StaticIdentifier:
      identifier_name(node_of<ast::IdentifierName>(key));
      break;
    case K::PrivateIdentifier:
      private_identifier(node_of<ast::PrivateIdentifier>(key));
      break;
    default:
      if (value_in_type) pending() = ReferenceFlags::ValueInType;
      expression(as_expression(key));
      if (value_in_type) pending() = ReferenceFlags::None;
      break;
  }
}

template <WalkMode kMode>
void Walk<kMode>::index_signature(ast::TSIndexSignature& signature) {
  enter(signature);
  ast::TSIndexSignatureName& parameter = signature.parameter;
  enter(parameter);
  type_annotation(*parameter.type_annotation);
  leave();
  type_annotation(*signature.type_annotation);
  leave();
}

}  // namespace nuv::semantic
