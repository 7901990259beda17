/*
 * Adds a `displayName` property to the object literal passed to a class-creating call.
 * `vavuv_display_name_enter_call` filters the calls cheaply, and `add_display_name` then looks for
 * a name among the ancestors and edits the object in place. The ancestors are read from `ctx`, so
 * the call must be the node the traversal is at. A call with no name to be found, or with a
 * `displayName` already written out, stays as it is.
 */
#include "nuv_transformer/jsx/display_name.h"

#include "nuv_ast/ast_util/ast_util.h"
#include "nuv_transformer/common/transform_ctx.h"
#include "nuv_traverse/generated/ancestor_type.h"

namespace nuv::transformer {
namespace {

using namespace nuv::ast;  // NOLINT: node vocabulary
using traverse::AncestorType;

// A bare identifier is decided by its name alone, with no look at what it is bound to.
bool is_create_class_call(const CallExpression& call) {
  if (const IdentifierReference* id = call.callee.as_identifier_reference()) {
    return id->name == "createVavuvClass";
  }
  // Most calls of one argument are method calls: the property, held in the
  // member node, rules them out without a look at the object's node.
  if (const StaticMemberExpression* member = call.callee.as_static_member_expression()) {
    // A mismatch ends the test here; a match still needs the full check below, which also looks at
    // the object.
    if (member->property.name.as_str() != "createClass") return false;
  }
  return call.callee.is_member_expression() &&
         is_specific_member_access(call.callee, "Vavuv", "createClass");
}

// Fields that hold statements: the search for a name ends there.
bool holds_statements(AncestorType type) {
  switch (type) {
    case AncestorType::ProgramBody:
    case AncestorType::BlockStatementBody:
    case AncestorType::FunctionBody:
    case AncestorType::FunctionBodyStatements:
    case AncestorType::ArrowFunctionExpressionBody:
    case AncestorType::StaticBlockBody:
    case AncestorType::SwitchCaseConsequent:
    case AncestorType::IfStatementConsequent:
    case AncestorType::IfStatementAlternate:
    case AncestorType::DoWhileStatementBody:
    case AncestorType::WhileStatementBody:
    case AncestorType::ForStatementBody:
    case AncestorType::ForInStatementBody:
    case AncestorType::ForOfStatementBody:
    case AncestorType::LabeledStatementBody:
    case AncestorType::WithStatementBody:
    case AncestorType::CatchClauseBody:
    case AncestorType::TSModuleBlockBody:
      return true;
    default:
      return false;
  }
}

// The name an assignment target gives.
std::optional<CowStr> target_name(const AssignmentTarget& target) {
  if (const IdentifierReference* id = target.as_assignment_target_identifier()) {
    return CowStr(id->name.as_str());
  }
  if (const StaticMemberExpression* member = target.as_static_member_expression()) {
    return CowStr(member->property.name.as_str());
  }
  if (const ComputedMemberExpression* member = target.as_computed_member_expression()) {
    if (const auto name = display_name_from_parent(member->expression)) return CowStr(*name);
  }
  return std::nullopt;
}

// The name where the call's result goes, from the innermost ancestor out.
std::optional<CowStr> name_from_ancestors(const TraverseCtx& ctx) {
  const auto ancestors = ctx.ancestry.ancestors();
  // Ancestors of other kinds are passed over, so `const Foo = wrap(Vavuv.createClass({}))` still
  // gives "Foo". The nearest place that can name the result decides: in `const a = {B:
  // Vavuv.createClass({})}` the property gives "B" and the variable is not reached.
  for (size_t i = ancestors.size(); i-- > 0;) {
    const traverse::Ancestor& ancestor = ancestors[i];
    switch (ancestor.type) {
      case AncestorType::ObjectPropertyValue:
        // A key without a static name ends the search with none, rather than going on to an outer
        // name.
        return static_name(static_cast<const ObjectProperty*>(ancestor.node)->key);
      case AncestorType::AssignmentExpressionRight:
        return target_name(static_cast<const AssignmentExpression*>(ancestor.node)->left);
      case AncestorType::VariableDeclaratorInit: {
        const auto* declarator = static_cast<const VariableDeclarator*>(ancestor.node);
        if (const BindingIdentifier* id = declarator->id.as_binding_identifier()) {
          return CowStr(id->name.as_str());
        }
        // A destructuring pattern has no single name to give.
        return std::nullopt;
      }
      case AncestorType::ExportDefaultDeclarationDeclaration:
        // The file name is used as the state holds it.
        return CowStr(std::string_view(ctx.state->filename));
      default:
        if (holds_statements(ancestor.type)) return std::nullopt;
        break;
    }
  }
  return std::nullopt;
}

// Looks at written-out properties only. A spread may bring in a `displayName` that cannot be seen
// here, and it does not count.
bool has_display_name(const ObjectExpression& object) {
  for (const ObjectPropertyKind& kind : object.properties) {
    const ObjectProperty* property = kind.as_object_property();
    if (property == nullptr) continue;
    const std::optional<CowStr> name = static_name(property->key);
    if (name.has_value() && name->as_str() == "displayName") return true;
  }
  return false;
}

}  // namespace

std::optional<std::string_view> display_name_from_parent(const Expression& key) {
  if (const StringLiteral* text = key.as_string_literal()) return text->value.as_str();
  if (const TemplateLiteral* text = key.as_template_literal()) {
    // One part means no `${}` in the template. The cooked text can still be absent, and then there
    // is no name.
    if (text->quasis.len() == 1 && text->quasis[0].cooked.has_value()) {
      return text->quasis[0].cooked->as_str();
    }
    return std::nullopt;
  }
  if (const RegExpLiteral* regex = key.as_regexp_literal()) {
    if (regex->raw.has_value()) return regex->raw->as_str();
  }
  return std::nullopt;
}

namespace {

// The rest of `vavuv_display_name_enter_call`, for the rare call that passes
// its first tests: out of line, so that the common early return saves and
// restores no registers.
[[gnu::noinline]] void add_display_name(CallExpression& call, TraverseCtx& ctx) {
  // Reading the first argument relies on the caller having checked that there is exactly one.
  ObjectExpression* object = call.arguments[0].as_object_expression();
  if (object == nullptr) return;
  const std::optional<CowStr> name = name_from_ancestors(ctx);
  // Both tests come before anything is allocated or changed.
  if (!name.has_value() || has_display_name(*object)) return;

  const AstBuilder& ast = ctx.ast;
  Allocator& allocator = ast.allocator();
  IdentifierName key;
  key.name = Ident("displayName");
  // The name's text goes into the arena, so that the new literal does not depend on the local
  // `name`.
  const ObjectPropertyKind property = ObjectPropertyKind::from_object_property(
      ast.alloc_object_property(Span(), PropertyKind::Init,
                                PropertyKey::from_static_identifier(alloc_node(allocator, key)),
                                Expression::from_string_literal(ast.alloc_string_literal(
                                    Span(), Atom::from_in(name->as_str(), allocator))),
                                false, false, false));
  if (object->properties.allocator() == nullptr) {
    // A list built without an arena: move it into one.
    auto properties =
        ArenaVec<ObjectPropertyKind>::with_capacity_in(object->properties.len() + 1, allocator);
    for (const ObjectPropertyKind& item : object->properties) properties.push(item);
    object->properties = properties;
  }
  // The property goes first, so that a `displayName` brought in by a later spread overrides it
  // when the object is evaluated.
  object->properties.insert(0, property);
}

}  // namespace

void vavuv_display_name_enter_call(CallExpression& call, TraverseCtx& ctx) {
  if (call.arguments.len() != 1 || !is_create_class_call(call)) return;
  add_display_name(call, ctx);
}

}  // namespace nuv::transformer
