/*
 * Replaces a tagged template with a plain call when one of its text pieces holds `</script`, and
 * leaves other expressions as they are. enter_expression asks contains_closing_script_tag first,
 * so a template that does not match creates no binding and no nodes. A match takes a fresh
 * root-scope variable, queues its declaration in the program head, builds the helper call from the
 * cooked and raw texts, and overwrites the slot last, once everything has been read from the old
 * node.
 */
#include "nuv_transformer/plugins/tagged_template_transform.h"

#include <string_view>

#include "nuv_transformer/common/ast_builders.h"
#include "nuv_transformer/common/helper_loader.h"
#include "nuv_transformer/common/transform_ctx.h"
#include "nuv_transformer/common/var_declarations.h"

namespace nuv::transformer {
namespace {

using namespace nuv::ast;  // NOLINT: node vocabulary

// The caller must guarantee eight readable bytes from `i`, since no length is checked here.
bool matches_at(std::string_view text, size_t i) {
  static constexpr std::string_view kScript = "SCRIPT";
  if (text[i] != '<' || text[i + 1] != '/') return false;
  for (size_t k = 0; k < kScript.size(); ++k) {
    // Clearing bit 0x20 turns an ASCII lower-case letter into its capital: 's' is 0x73 and becomes
    // 0x53. Only the two cases of a letter can give that capital, so no other byte matches by
    // accident.
    if ((static_cast<unsigned char>(text[i + 2 + k]) & ~0x20) != kScript[k]) return false;
  }
  return true;
}

ArrayExpressionElement string_element(Atom text, const AstBuilder& ast) {
  return ArrayExpressionElement::from_expression(
      Expression::from_string_literal(ast.alloc_string_literal(Span(), text)));
}

}  // namespace

bool TaggedTemplateTransform::contains_closing_script_tag(const TemplateLiteral& quasi) {
  for (const TemplateElement& element : quasi.quasis) {
    const std::string_view text = element.raw.as_str();
    if (text.size() < 8) continue;
    // The bound keeps matches_at inside the text, and since `at` only grows, the first '<' too
    // near the end finishes the search. In `a</script>b` (11 bytes) '<' is at 1, and 1 + 8 fits.
    for (size_t at = text.find('<'); at != std::string_view::npos && at + 8 <= text.size();
         at = text.find('<', at + 1)) {
      if (matches_at(text, at)) return true;
    }
  }
  return false;
}

void TaggedTemplateTransform::enter_expression(Expression& slot, TraverseCtx& ctx) {
  TaggedTemplateExpression* tagged = slot.as_tagged_template_expression();
  if (tagged == nullptr || tagged->quasi.quasis.empty()) return;
  if (!contains_closing_script_tag(tagged->quasi)) return;
  Allocator& allocator = ctx.ast.allocator();
  const ArenaVec<TemplateElement>& quasis = tagged->quasi.quasis;

  const ScopeId root = semantic::Scoping::root_scope_id();
  const BoundIdentifier binding = ctx.generate_binding(ctx.generate_uid_name("templateObject"),
                                                       root, SymbolFlags::FunctionScopedVariable);
  // The declarator has no initialiser, so the variable starts as undefined and the `||` built
  // below runs the helper on the first evaluation.
  VariableDeclarator declarator;
  declarator.id = binding.create_binding_pattern(ctx.ast);
  auto declarators = ArenaVec<VariableDeclarator>::with_capacity_in(1, allocator);
  declarators.push(declarator);
  ctx.state->program_head.push(
      build_declaration_statement(VariableDeclarationKind::Var, declarators, allocator));

  bool needs_raw = false;
  auto cooked = ArenaVec<ArrayExpressionElement>::with_capacity_in(quasis.len(), allocator);
  for (const TemplateElement& element : quasis) {
    if (element.cooked.has_value()) {
      cooked.push(string_element(*element.cooked, ctx.ast));
      // One piece whose texts differ is enough to pass the raw array for the whole template.
      if (element.cooked->as_str() != element.raw.as_str()) needs_raw = true;
    } else {
      // A piece with an invalid escape has no cooked value; `void 0` holds its place so that both
      // arrays keep the same indices.
      cooked.push(ArrayExpressionElement::from_expression(build_void_zero(ctx.ast)));
      needs_raw = true;
    }
  }

  CallExpression helper_call;
  helper_call.callee = HelperLoader::load(Helper::TaggedTemplateLiteral, ctx);
  helper_call.arguments = ArenaVec<Argument>::with_capacity_in(needs_raw ? 2 : 1, allocator);
  helper_call.arguments.push(Argument::from_expression(
      Expression::from_array_expression(ctx.ast.alloc_array_expression(Span(), cooked))));
  if (needs_raw) {
    auto raw = ArenaVec<ArrayExpressionElement>::with_capacity_in(quasis.len(), allocator);
    for (const TemplateElement& element : quasis) raw.push(string_element(element.raw, ctx.ast));
    helper_call.arguments.push(Argument::from_expression(
        Expression::from_array_expression(ctx.ast.alloc_array_expression(Span(), raw))));
  }

  // _templateObject || (_templateObject = helper(...)), the read made first.
  LogicalExpression cache;
  cache.left = binding.create_read_expression(ctx.scoping, ctx.ast);
  cache.operator_ = LogicalOperator::Or;
  cache.right = Expression::from_assignment_expression(ctx.ast.alloc_assignment_expression(
      Span(), AssignmentOperator::Assign, binding.create_write_target(ctx.scoping, ctx.ast),
      Expression::from_call_expression(alloc_node(allocator, helper_call))));

  CallExpression call;
  call.span = tagged->span;
  // Reusing the tag as callee keeps a member tag's receiver: a.b`...` still calls `b` with `this`
  // set to `a`.
  call.callee = tagged->tag;
  call.type_arguments = tagged->type_arguments;
  call.arguments =
      ArenaVec<Argument>::with_capacity_in(tagged->quasi.expressions.len() + 1, allocator);
  call.arguments.push(
      Argument::from_expression(Expression::from_logical_expression(alloc_node(allocator, cache))));
  for (const Expression& expression : tagged->quasi.expressions) {
    call.arguments.push(Argument::from_expression(expression));
  }
  slot = Expression::from_call_expression(alloc_node(allocator, call));
}

}  // namespace nuv::transformer
