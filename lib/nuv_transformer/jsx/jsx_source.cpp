// The `__source` aid: position objects and the one `_jsxFileName` variable
// of the file.

#include <string>

#include "nuv_allocator/text/utf8.h"
#include "nuv_transformer/common/transform_ctx.h"
#include "nuv_transformer/common/var_declarations.h"
#include "nuv_transformer/jsx/jsx_impl.h"

namespace nuv::transformer {
namespace {

using namespace nuv::ast;  // NOLINT: node vocabulary

// `text` with every byte that starts no well-formed character replaced by
// U+FFFD, in the arena.
Atom lossy_utf8_in(std::string_view text, Allocator& allocator) {
  if (utf8::is_ascii(text)) return Atom::from_in(text, allocator);
  std::string out;
  // A lower bound: each replaced byte grows to three.
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const size_t start = i;
    const char32_t c = utf8::decode(text, &i);
    // An ill-formed byte shows up as U+FFFD with an advance of one. A genuine U+FFFD in the text
    // takes three bytes, so it goes to the other branch and is copied unchanged. `a\xFFb` comes
    // out as five bytes.
    if (c == 0xFFFD && i - start == 1) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(text.substr(start, i - start));
    }
  }
  return Atom::from_in(out, allocator);
}

ObjectPropertyKind number_property(std::string_view key, uint32_t value, const AstBuilder& ast) {
  Allocator& allocator = ast.allocator();
  IdentifierName name;
  name.name = Ident(key);
  NumericLiteral number;
  // A double holds each 32-bit integer exactly.
  number.value = double(value);
  number.base = NumberBase::Decimal;
  return ObjectPropertyKind::from_object_property(ast.alloc_object_property(
      Span(), PropertyKind::Init, PropertyKey::from_static_identifier(alloc_node(allocator, name)),
      Expression::from_numeric_literal(alloc_node(allocator, number)), false, false, false));
}

}  // namespace

// Creates the file name variable on first use. Its presence later tells
// build_jsx_filename_declarator that some position object refers to it, so calling this without
// emitting such a read still produces a declaration.
const BoundIdentifier& JsxImpl::filename_binding(TraverseCtx& ctx) {
  if (!filename_binding_.has_value()) {
    const Ident name = ctx.generate_uid_name("jsxFileName");
    // The binding belongs to the root scope and is function-scoped, matching the top-level `var`
    // that declares it.
    filename_binding_ = ctx.generate_binding(name, semantic::Scoping::root_scope_id(),
                                             SymbolFlags::FunctionScopedVariable);
  }
  return *filename_binding_;
}

// Builds `{ fileName: <variable>, lineNumber: line, columnNumber: column }`. The path is a read of
// the shared variable, so its text appears once in the output however many elements there are.
Expression JsxImpl::build_position_object(uint32_t line, uint32_t column, TraverseCtx& ctx) {
  const AstBuilder& ast = ctx.ast;
  Allocator& allocator = ast.allocator();
  IdentifierName file_key;
  file_key.name = Ident("fileName");
  auto properties = ArenaVec<ObjectPropertyKind>::with_capacity_in(3, allocator);
  properties.push(ObjectPropertyKind::from_object_property(ast.alloc_object_property(
      Span(), PropertyKind::Init,
      PropertyKey::from_static_identifier(alloc_node(allocator, file_key)),
      filename_binding(ctx).create_read_expression(ctx.scoping, ast), false, false, false)));
  properties.push(number_property("lineNumber", line, ast));
  properties.push(number_property("columnNumber", column, ast));
  ObjectExpression object;
  object.properties = properties;
  return Expression::from_object_expression(alloc_node(allocator, object));
}

// The position table is built at the first call and reused. It keeps a view of source_text, which
// therefore has to stay alive and unchanged while positions are being asked for.
Expression JsxImpl::position_of(Span span, TraverseCtx& ctx) {
  if (!positions_.has_value()) positions_.emplace(ctx.state->source_text);
  const auto [line, column] = positions_->position(span.start);
  return build_position_object(line, column, ctx);
}

// Gives nothing when no position object was built, so a file without them gets no unused variable.
// It must run after the elements have been visited.
std::optional<VariableDeclarator> JsxImpl::build_jsx_filename_declarator(TraverseCtx& ctx) const {
  if (!filename_binding_.has_value()) return std::nullopt;
  VariableDeclarator declarator;
  declarator.id = filename_binding_->create_binding_pattern(ctx.ast);
  // The path need not be well-formed UTF-8, hence the lossy copy before it becomes a string
  // literal.
  declarator.init = Expression::from_string_literal(ctx.ast.alloc_string_literal(
      Span(), lossy_utf8_in(ctx.state->source_path, ctx.ast.allocator())));
  return declarator;
}

namespace {

Statement var_statement(const VariableDeclarator& declarator, Allocator& allocator) {
  auto declarators = ArenaVec<VariableDeclarator>::with_capacity_in(1, allocator);
  declarators.push(declarator);
  return build_declaration_statement(VariableDeclarationKind::Var, declarators, allocator);
}

}  // namespace

// Places the declaration according to the kind of runtime bindings. Neither this method nor
// jsx_source_exit_program clears filename_binding_, so running both for one file would declare the
// variable twice.
void JsxImpl::jsx_declare_filename_var(TraverseCtx& ctx) {
  const std::optional<VariableDeclarator> declarator = build_jsx_filename_declarator(ctx);
  if (!declarator.has_value()) return;
  Allocator& allocator = ctx.ast.allocator();
  if (std::holds_alternative<JsxAutomaticRequireBindings>(bindings_)) {
    // Among the program's temporaries, which follow the `require` bindings.
    ctx.state->var_declarations.insert_var(*declarator, allocator);
  } else {
    // Ahead of the runtime imports, which join the head later.
    ctx.state->program_head.push(var_statement(*declarator, allocator));
  }
}

// Adds the declaration to the program head without looking at the runtime bindings.
void JsxImpl::jsx_source_exit_program(TraverseCtx& ctx) {
  const std::optional<VariableDeclarator> declarator = build_jsx_filename_declarator(ctx);
  if (!declarator.has_value()) return;
  ctx.state->program_head.push(var_statement(*declarator, ctx.ast.allocator()));
}

}  // namespace nuv::transformer
