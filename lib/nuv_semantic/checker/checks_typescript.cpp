// The TypeScript early-error checks: abstract members, overloads without an
// implementation, parameter properties and accessors without bodies,
// `infer` and type-predicate placement, JSDoc-style `?` and `!` types, the
// placement of ambient modules and namespaces, `export =` next to other
// exports, and enum members that cannot be numbered.
#include <string>

#include "nuv_ast/ast_util/ast_util.h"
#include "nuv_semantic/builder/builder.h"
#include "nuv_semantic/checker/check_helpers.h"
#include "nuv_semantic/checker/checks.h"
#include "nuv_semantic/diagnostics/diagnostics.h"

namespace nuv::semantic {

using namespace check_detail;

namespace {

// The key's name for overload matching: a private name with its `#`
// distinguished, otherwise the static name; none for computed keys without
// one.
std::optional<std::string> overload_name(const ast::PropertyKey& key) {
  if (const ast::PrivateIdentifier* id = key.as_private_identifier()) {
    return std::string("#").append(id->name.as_str());
  }
  std::optional<CowStr> name = ast::static_name(key);
  if (!name) return std::nullopt;
  return std::string(name->as_str());
}

// A method counts as an overload signature when it has no body and nothing excuses that. Abstract
// and optional methods may stand without an implementation, so they are left out here and end a
// chain in `check_class_typescript`.
bool is_signature(const ast::MethodDefinition& method) {
  return method.type != ast::MethodDefinitionType::TSAbstractMethodDefinition && !method.optional &&
         method.value->body == nullptr;
}

}  // namespace

// Makes two passes over the class body: the first reports abstract elements in a class that is not
// abstract, the second follows runs of overload signatures. The second looks just one element
// ahead, so signatures and their implementation have to be adjacent.
void check_class_typescript(SemanticBuilder& builder, const ast::Class& klass) {
  const ArenaVec<ast::ClassElement>& elements = klass.body->body;
  if (!klass.abstract) {
    for (const ast::ClassElement element : elements) {
      if (const ast::MethodDefinition* method = element.as_method_definition()) {
        if (method->type == ast::MethodDefinitionType::TSAbstractMethodDefinition) {
          builder.report_error(semantic_error(SemanticError::AbstractMethodOutsideAbstractClass,
                                              method->key.span()));
        }
      } else if (const ast::PropertyDefinition* property = element.as_property_definition()) {
        if (property->type == ast::PropertyDefinitionType::TSAbstractPropertyDefinition) {
          builder.report_error(semantic_error(SemanticError::AbstractPropertyOutsideAbstractClass,
                                              property->key.span()));
        }
      } else if (const ast::AccessorProperty* accessor = element.as_accessor_property()) {
        if (accessor->type == ast::AccessorPropertyType::TSAbstractAccessorProperty) {
          builder.report_error(semantic_error(SemanticError::AbstractPropertyOutsideAbstractClass,
                                              accessor->key.span()));
        }
      }
    }
  }
  // Signatures in ambient code need no implementation, so the overload pass is skipped there. The
  // abstract check stands above this return because it applies to ambient classes too.
  if (builder.ambient_depth() != 0) return;
  // Overload signatures must be followed by a method of the same name. A
  // getter or setter has no overloads: one without a body is reported as
  // that alone.
  bool continues_chain = false;
  for (uint32_t i = 0; i < elements.len(); ++i) {
    const ast::MethodDefinition* method = elements[i].as_method_definition();
    if (method == nullptr || !is_signature(*method) ||
        method->kind == ast::MethodDefinitionKind::Get ||
        method->kind == ast::MethodDefinitionKind::Set) {
      // A method with a body, a property or an accessor ends the chain, so the next signature
      // starts afresh.
      continues_chain = false;
      continue;
    }
    const std::optional<std::string> name = overload_name(method->key);
    // Null at the end of the class or when the next element is not a method; either leaves this
    // signature unsatisfied.
    const ast::MethodDefinition* next =
        i + 1 < elements.len() ? elements[i + 1].as_method_definition() : nullptr;
    // The next method need not have a body: a further signature is tested in its own turn. In
    // `a(); a(); b() {}` the second `a` satisfies the first, and only the second is reported. Two
    // absent names compare equal, so neighbouring computed keys count as matching.
    const bool satisfied = next != nullptr && overload_name(next->key) == name;
    // A lone signature whose computed key has no static name is let pass, since there is no name
    // to match. If the signature before it was matched to it, `continues_chain` is true and the
    // missing implementation is reported after all.
    if (!satisfied && (name || continues_chain)) {
      builder.report_error(semantic_error(method->kind == ast::MethodDefinitionKind::Constructor
                                              ? SemanticError::ConstructorImplementationMissing
                                              : SemanticError::FunctionImplementationMissing,
                                          method->key.span()));
    }
    continues_chain = satisfied;
  }
}

// Looks only at methods without a body. A constructor signature is tested for parameter properties
// and goes no further; a getter or setter is reported here because the overload pass of
// `check_class_typescript` steps over both.
void check_method_definition(SemanticBuilder& builder, const ast::MethodDefinition& method) {
  const ast::Function& function = *method.value;
  if (function.body != nullptr) return;
  if (method.kind == ast::MethodDefinitionKind::Constructor) {
    for (const ast::FormalParameter& param : function.params->items) {
      // Any of these modifiers turns a parameter into a property declaration, which needs a
      // constructor body to assign it. In `constructor(private x: number, y: number);` only the
      // first parameter is reported.
      if (param.accessibility.has_value() || param.readonly || param.override) {
        builder.report_error(
            semantic_error(SemanticError::ParameterPropertyOutsideConstructor, param.span));
      }
    }
    return;
  }
  const bool accessor = method.kind == ast::MethodDefinitionKind::Get ||
                        method.kind == ast::MethodDefinitionKind::Set;
  // Abstract accessors and accessors in ambient code are allowed to have no body.
  if (accessor && method.type != ast::MethodDefinitionType::TSAbstractMethodDefinition &&
      builder.ambient_depth() == 0) {
    builder.report_error(semantic_error(SemanticError::AccessorWithoutBody, method.key.span()));
  }
}

// Climbs through the enclosing conditional types, not just the nearest, until one holds the
// `infer` in its `extends` part. In `T extends (X extends Y ? infer U : never) ? U : never` the
// inner conditional has it in a branch, but the outer one has it after `extends`, so nothing is
// reported.
void check_infer_type(SemanticBuilder& builder, const ast::TSInferType& type) {
  SemanticBuilder::Ancestors walk = builder.ancestors();
  while (std::optional<AstRef> at = walk.next()) {
    if (const ast::TSConditionalType* conditional = at->as<ast::TSConditionalType>()) {
      const Span extends = conditional->extends_type.span();
      // Comparing spans tells which part of the conditional the walk came up from. Both bounds are
      // inclusive because the `infer` may be the whole `extends` type: in `T extends infer U ? U :
      // never` both spans run from 10 to 17.
      if (type.span.start >= extends.start && type.span.end <= extends.end) return;
    }
  }
  builder.report_error(semantic_error(SemanticError::InferOutsideConditionalExtends, type.span));
}

// A predicate must be the direct content of a type annotation owned by a function-like node. The
// walk runs outwards, so the order of the `next` calls matters: annotation, owner, then for a
// function the node that holds it.
void check_type_predicate(SemanticBuilder& builder, const ast::TSTypePredicate& predicate) {
  SemanticBuilder::Ancestors walk = builder.ancestors();
  const std::optional<AstRef> annotation = walk.next();
  const std::optional<AstRef> owner = walk.next();
  bool valid = false;
  if (annotation && annotation->kind == AstKind::TSTypeAnnotation && owner) {
    switch (owner->kind) {
      case AstKind::Function: {
        valid = true;
        // Constructors, getters and setters return no predicate.
        if (const std::optional<AstRef> holder = walk.next()) {
          // The method or property kind lies on the node around the function, hence the third
          // step. A function held by another sort of node stays valid.
          if (const ast::MethodDefinition* method = holder->as<ast::MethodDefinition>()) {
            valid = method->kind == ast::MethodDefinitionKind::Method;
          } else if (const ast::ObjectProperty* property = holder->as<ast::ObjectProperty>()) {
            valid = property->kind == ast::PropertyKind::Init;
          }
        }
        break;
      }
      case AstKind::ArrowFunctionExpression:
      case AstKind::TSCallSignatureDeclaration:
      case AstKind::TSFunctionType:
        valid = true;
        break;
      case AstKind::TSMethodSignature:
        valid = owner->as<ast::TSMethodSignature>()->kind == ast::TSMethodSignatureKind::Method;
        break;
      // An annotation on a variable or a parameter ends here, so a predicate there is rejected.
      default:
        break;
    }
  }
  if (!valid)
    builder.report_error(semantic_error(SemanticError::TypePredicatePosition, predicate.span));
}

// Handles both marks together: `nullable` tells `?` from `!`, while `postfix` picks the end of the
// text that loses a character and the error to use.
void check_jsdoc_type(SemanticBuilder& builder, ast::TSType type) {
  bool nullable = false;
  bool postfix = false;
  if (const ast::JSDocNullableType* node = type.as_jsdoc_nullable_type()) {
    nullable = true;
    postfix = node->postfix;
  } else if (const ast::JSDocNonNullableType* node = type.as_jsdoc_non_nullable_type()) {
    postfix = node->postfix;
  } else {
    return;
  }
  const Span span = type.span();
  // The type as written without its mark.
  std::string_view inner = source_slice(builder, span);
  // The mark is one byte, last in `string?` and first in `?string`. The empty test matters because
  // `substr(1)` throws on an empty view.
  if (!inner.empty()) inner = postfix ? inner.substr(0, inner.size() - 1) : inner.substr(1);
  std::string suggestion(inner);
  // So `?string` suggests `string | null | undefined`, and `!string` plain `string`.
  if (nullable) suggestion += " | null | undefined";
  builder.report_error(
      semantic_error(postfix ? SemanticError::JsdocTypeAtEnd : SemanticError::JsdocTypeAtStart,
                     span, {nullable ? "?" : "!", suggestion}));
}

namespace {

// The nearest ancestor that is not an import or export wrapper.
std::optional<AstRef> next_non_module(SemanticBuilder::Ancestors& walk) {
  // The walk is taken by reference, so each call resumes where the last one stopped and repeated
  // calls climb outwards.
  while (std::optional<AstRef> at = walk.next()) {
    if (!ast::is_module_declaration_kind(at->kind)) return at;
  }
  return std::nullopt;
}

// The block inside such a declaration, `TSModuleBlock`, is a kind of its own and does not match;
// callers test for it separately.
bool is_module_like(AstKind kind) {
  return kind == AstKind::TSModuleDeclaration || kind == AstKind::TSNamespaceDeclaration ||
         kind == AstKind::TSGlobalDeclaration;
}

}  // namespace

// Having no parent, or `Program` as parent once export wrappers are skipped, is accepted.
// Elsewhere the surroundings choose the error: nested when inside another module-like declaration,
// not top level when inside something else, such as a function body.
void check_ambient_module(SemanticBuilder& builder, const ast::TSModuleDeclaration& declaration) {
  SemanticBuilder::Ancestors walk = builder.ancestors();
  const std::optional<AstRef> parent = next_non_module(walk);
  if (parent && parent->kind != AstKind::Program) {
    if (parent->kind == AstKind::TSModuleBlock) {
      const std::optional<AstRef> owner = next_non_module(walk);
      if (owner && owner->kind == AstKind::TSModuleDeclaration) {
        // A string-named module at the top of a script may hold another.
        const std::optional<AstRef> outer = next_non_module(walk);
        const bool outer_at_top = !outer || outer->kind == AstKind::Program;
        // For `declare module "a" { module "b" {} }` in a script, the third step finds `Program`
        // and nothing is reported. In a module source, or with one more module around `"a"`, the
        // inner one is an error.
        if (builder.source_type().is_module() || !outer_at_top) {
          builder.report_error(
              semantic_error(SemanticError::NestedAmbientModule, declaration.span));
        }
      } else if (owner && is_module_like(owner->kind)) {
        builder.report_error(semantic_error(SemanticError::NestedAmbientModule, declaration.span));
      } else {
        builder.report_error(
            semantic_error(SemanticError::AmbientModuleNotTopLevel, declaration.span));
      }
    } else if (is_module_like(parent->kind)) {
      builder.report_error(semantic_error(SemanticError::NestedAmbientModule, declaration.span));
    } else {
      builder.report_error(
          semantic_error(SemanticError::AmbientModuleNotTopLevel, declaration.span));
    }
  }
  // Runs whatever the placement result was, since the exports in the body can conflict on their
  // own.
  if (declaration.body != nullptr) check_export_assignment(builder, declaration.body->body);
}

namespace {

// The first ancestor that is not an import or export wrapper decides, so at most one error is
// reported. Running out of ancestors reports nothing.
void check_namespace_placement_at(SemanticBuilder& builder, Span span) {
  SemanticBuilder::Ancestors walk = builder.ancestors();
  while (std::optional<AstRef> at = walk.next()) {
    if (is_module_like(at->kind) || at->kind == AstKind::TSModuleBlock ||
        at->kind == AstKind::Program) {
      return;
    }
    if (ast::is_module_declaration_kind(at->kind)) continue;
    builder.report_error(semantic_error(SemanticError::NamespaceNotTopLevel, span));
    return;
  }
}

}  // namespace

void check_namespace_placement(SemanticBuilder& builder,
                               const ast::TSNamespaceDeclaration& declaration) {
  check_namespace_placement_at(builder, declaration.span);
}

void check_namespace_placement(SemanticBuilder& builder, const ast::TSGlobalDeclaration& global) {
  check_namespace_placement_at(builder, global.span);
}

void check_global_augmentation(SemanticBuilder& builder, const ast::TSGlobalDeclaration& global) {
  // `declare` may be left out where the surrounding code is already ambient.
  if (!global.declare && builder.ambient_depth() == 0) {
    builder.report_error(
        semantic_error(SemanticError::GlobalAugmentationWithoutDeclare, global.global_span));
  }
}

// Looks at the direct statements of the given list, without descending into nested modules. Two
// passes are needed because the other export may come after the `export =`.
void check_export_assignment(SemanticBuilder& builder, const ArenaVec<ast::Statement>& statements) {
  bool other_export = false;
  bool any_assignment = false;
  for (const ast::Statement statement : statements) {
    switch (statement.kind()) {
      case ast::StatementKind::TSExportAssignment:
        any_assignment = true;
        break;
      case ast::StatementKind::ExportAllDeclaration:
      case ast::StatementKind::ExportDefaultDeclaration:
      case ast::StatementKind::ExportNamedDeclaration:
        other_export = true;
        break;
      case ast::StatementKind::ExportSpecifiersDeclaration:
        // `export {}` exports nothing, so an empty list is no conflict; `|=` keeps one found
        // earlier.
        other_export |= !statement.as_export_specifiers_declaration()->specifiers.empty();
        break;
      case ast::StatementKind::ExportFromDeclaration:
        other_export |= !statement.as_export_from_declaration()->specifiers.empty();
        break;
      default:
        break;
    }
  }
  if (!any_assignment || !other_export) return;
  for (const ast::Statement statement : statements) {
    if (const ast::TSExportAssignment* assignment = statement.as_ts_export_assignment()) {
      builder.report_error(
          semantic_error(SemanticError::ExportAssignmentWithOtherExports, assignment->span));
    }
  }
}

// The flag travels from member to member in source order. In `enum E { A = "x", B, C = 1, D }`,
// `A` sets it, `B` is reported, `C` clears it and `D` passes.
void check_enum_member_initializers(SemanticBuilder& builder,
                                    const ast::TSEnumDeclaration& declaration) {
  // After a member whose value is not a number the next one cannot be
  // numbered by counting on.
  bool needs_initializer = false;
  for (const ast::TSEnumMember& member : declaration.body.members) {
    if (member.initializer.is_none()) {
      if (needs_initializer)
        builder.report_error(
            semantic_error(SemanticError::EnumMemberWithoutInitializer, member.span));
      // The flag is left as it was, so in `A = "x", B, C` both `B` and `C` are reported.
      continue;
    }
    ast::Expression value = member.initializer;
    // Parentheses are peeled off so that `(1)` is classed like `1`.
    while (const ast::ParenthesizedExpression* inner = value.as_parenthesized_expression()) {
      value = inner->expression;
    }
    // The syntax kind alone decides; nothing is evaluated. References and operators are accepted
    // because they may yield a number, while a string literal, for one, falls to the default.
    switch (value.kind()) {
      case ast::ExpressionKind::NumericLiteral:
      case ast::ExpressionKind::IdentifierReference:
      case ast::ExpressionKind::BinaryExpression:
      case ast::ExpressionKind::UnaryExpression:
      case ast::ExpressionKind::ComputedMemberExpression:
      case ast::ExpressionKind::StaticMemberExpression:
      case ast::ExpressionKind::PrivateFieldExpression:
        needs_initializer = false;
        break;
      default:
        needs_initializer = true;
        break;
    }
  }
}

}  // namespace nuv::semantic
