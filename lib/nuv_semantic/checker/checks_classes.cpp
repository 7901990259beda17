// The early-error checks of classes: class names, constructors, private
// names and `super`.
#include <algorithm>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/container/inlined_vector.h"
#include "nuv_ast/ast_util/ast_util.h"
#include "nuv_ast/bound_names/bound_names.h"
#include "nuv_semantic/builder/builder.h"
#include "nuv_semantic/checker/check_helpers.h"
#include "nuv_semantic/checker/checks.h"
#include "nuv_semantic/diagnostics/diagnostics.h"

namespace nuv::semantic {

using namespace check_detail;

namespace {

// The current node's ancestors, parent first.
absl::InlinedVector<AstRef, 16> collect_ancestors(const SemanticBuilder& builder) {
  absl::InlinedVector<AstRef, 16> chain;
  SemanticBuilder::Ancestors walk = builder.ancestors();
  while (std::optional<AstRef> at = walk.next()) chain.push_back(*at);
  return chain;
}

// The private element names of a class and of every class around it.
std::vector<std::string_view> private_names_in_scope(const ClassTable& classes, ClassId id) {
  // The walk goes from the class outward, so names of inner classes come first, and a name
  // declared at two levels is listed twice. That does no harm, because the list only feeds
  // best_suggestion.
  std::vector<std::string_view> names;
  for (std::optional<ClassId> at = id; at; at = classes.parent_of(*at)) {
    for (const Element& element : classes.elements[*at]) {
      if (element.is_private) names.push_back(element.name);
    }
  }
  return names;
}

// The class `id` itself is covered only by the reference's element_ids: a non-empty list counts as
// declared. The search by name therefore starts at the parent class and stops at the first
// enclosing class that has the name.
bool declares_private_name(const ClassTable& classes, ClassId id,
                           const PrivateIdentifierReference& reference) {
  if (!reference.element_ids.empty()) return true;
  for (std::optional<ClassId> at = classes.parent_of(id); at; at = classes.parent_of(*at)) {
    if (!classes.get_element_ids(*at, reference.name, true).empty()) return true;
  }
  return false;
}

void check_private_references(SemanticBuilder& builder, const ast::Class& klass) {
  const ClassTableBuilder& table = builder.class_table_builder();
  if (!table.build_class_table || !table.current_class_id) return;
  const ClassId id = *table.current_class_id;
  const ClassTable& classes = table.classes;
  // The references read below belong to the table's current class. If that is not `klass`, they
  // would be reported while checking the wrong class.
  if (classes.class_nodes[id] != klass.node_id) return;
  // Filled at the first undeclared name and then reused, so a class without errors never pays for
  // the walk. The budget is likewise shared by all suggestions made for this class.
  std::optional<std::vector<std::string_view>> candidates;
  size_t budget = kSuggestionBudget;
  for (const PrivateIdentifierReference& reference : classes.private_references[id]) {
    if (declares_private_name(classes, id, reference)) continue;
    if (!candidates) candidates = private_names_in_scope(classes, id);
    builder.report_error(
        semantic_error(SemanticError::UndeclaredPrivateField, reference.span,
                       {reference.name, best_suggestion(reference.name, *candidates, &budget)}));
  }
}

}  // namespace

void check_class(SemanticBuilder& builder, const ast::Class& klass) {
  check_private_references(builder, klass);
  // Only a declaration needs a name, and `export default class {}` is exempt. The parent node is
  // what tells that form apart.
  if (klass.type == ast::ClassType::ClassDeclaration && !klass.id &&
      builder.parent_kind().kind != AstKind::ExportDefaultDeclaration) {
    // Five is the length of `class`, so the report marks the start of the declaration and not its
    // whole body.
    builder.report_error(
        semantic_error(SemanticError::ClassNameRequired, prefix_span(klass.span, 5)));
  }
  const ast::MethodDefinition* first = nullptr;
  for (const ast::ClassElement element : klass.body->body) {
    const ast::MethodDefinition* method = element.as_method_definition();
    // A constructor without a body is an overload signature. Two signatures followed by one
    // implementation thus count as a single constructor.
    if (method == nullptr || method->kind != ast::MethodDefinitionKind::Constructor ||
        method->value->body == nullptr) {
      continue;
    }
    if (first == nullptr) {
      first = method;
      continue;
    }
    builder.report_error(
        semantic_error(SemanticError::DuplicateConstructor, first->key.span(), method->key.span()));
    // One report per class is enough: with three constructor bodies, only the first and second are
    // named.
    return;
  }
}

void check_private_identifier_use(SemanticBuilder& builder, const ast::PrivateIdentifier& ident) {
  // Inside a class body the class check resolves the name.
  if (builder.class_table_builder().current_class_id) return;
  builder.report_error(semantic_error(SemanticError::PrivateIdentifierOutsideClass, ident.span,
                                      {ident.name.as_str()}));
}

void check_super(SemanticBuilder& builder, const ast::Super& super) {
  const absl::InlinedVector<AstRef, 16> chain = collect_ancestors(builder);
  // From here on a non-null `call` means `super(...)`, and null means any other use, such as
  // `super.x`. The callee test below drops a call in which this node is not the thing being
  // called.
  const ast::CallExpression* call = chain.empty() ? nullptr : chain[0].as<ast::CallExpression>();
  if (call != nullptr && call->callee.address() != &super) call = nullptr;
  const auto report_invalid = [&] {
    builder.report_error(
        call ? semantic_error(SemanticError::SuperCallOutsideConstructor, call->span)
             : semantic_error(SemanticError::SuperOutsideMember, super.span));
  };
  // A property access is fine here, a call is not.
  const auto member_only = [&] {
    if (call)
      builder.report_error(semantic_error(SemanticError::SuperCallOutsideConstructor, call->span));
  };

  const Scoping& scoping = builder.scoping();
  // Each scope outward either settles the question and returns, or is passed over with `continue`.
  // The first function, static block or field initializer that can own `super` decides.
  for (ScopeId scope = builder.current_scope_id(); scope.is_some();
       scope = scoping.scope_parent_id(scope)) {
    const ScopeFlags flags = scoping.scope_flags(scope);
    const NodeId owner = scoping.scope_node_id(scope);
    // Finds the scope's owner in the chain. Relative to it, smaller indexes lie closer to `super`
    // and larger ones further out, which is what the offsets from k below rely on.
    size_t k = 0;
    while (k < chain.size() && chain[k].id != owner) ++k;
    if (k == chain.size()) continue;

    if (chain[k].kind == AstKind::Class) {
      // Directly in a class body: only a field initializer is a member.
      if (k < 2 || chain[k - 1].kind != AstKind::ClassBody) continue;
      // For `class A extends B { x = super.y; }` the chain is member expression, property, class
      // body, class, so k is 3, the element is chain[1] and the child is chain[0]. With k equal to
      // 2 nothing stands between the element and `super`, so `super` is the child.
      const void* child = k >= 3 ? chain[k - 3].node : &super;
      const AstRef& element = chain[k - 2];
      const ast::Expression* value = nullptr;
      if (const ast::PropertyDefinition* property = element.as<ast::PropertyDefinition>()) {
        value = &property->value;
      } else if (const ast::AccessorProperty* accessor = element.as<ast::AccessorProperty>()) {
        value = &accessor->value;
      }
      // Comparing addresses separates the initializer from a computed key. A `super` in a key
      // belongs to whatever surrounds the class, so the walk goes on outward.
      if (value != nullptr && value->is_some() && value->address() == child) {
        member_only();
        return;
      }
      continue;
    }
    if (intersects(flags, ScopeFlags::StaticBlock)) {
      member_only();
      return;
    }
    // Blocks and arrow functions have no `super` of their own, so `() => super.x` is judged by the
    // function around it.
    if (!intersects(flags, ScopeFlags::Function) || intersects(flags, ScopeFlags::Arrow)) continue;

    const ast::Function* function = chain[k].as<ast::Function>();
    const AstRef* holder = k + 1 < chain.size() ? &chain[k + 1] : nullptr;
    if (function != nullptr && holder != nullptr) {
      // The function must be the method's own value. A function elsewhere under the definition,
      // such as in a computed key, does not become a method by its position.
      if (const ast::MethodDefinition* method = holder->as<ast::MethodDefinition>();
          method != nullptr && method->value == function) {
        if (call == nullptr) return;
        if (method->kind != ast::MethodDefinitionKind::Constructor) {
          builder.report_error(
              semantic_error(SemanticError::SuperCallOutsideConstructor, call->span));
          return;
        }
        // The method is at k + 1, the class body at k + 2 and the class at k + 3. A constructor
        // may call `super()` only if that class has an `extends` clause.
        const ast::Class* klass = k + 3 < chain.size() ? chain[k + 3].as<ast::Class>() : nullptr;
        if (klass != nullptr && !klass->super_class) {
          builder.report_error(
              semantic_error(SemanticError::SuperWithoutExtends, super.span, klass->span));
        }
        return;
      }
      // Shorthand methods, getters and setters qualify. `{ m: function () { super.x; } }` does
      // not: its property has `method` false and kind Init, so it falls through to the report.
      if (const ast::ObjectProperty* property = holder->as<ast::ObjectProperty>();
          property != nullptr && property->value.address() == function &&
          (property->method || property->kind != ast::PropertyKind::Init)) {
        member_only();
        return;
      }
    }
    // An ordinary function ends the search, even when it is nested in a method that could use
    // `super`.
    report_invalid();
    return;
  }
  // The scopes ran out without meeting anything that gives `super` a meaning, as at the top level
  // of a program.
  report_invalid();
}

}  // namespace nuv::semantic
