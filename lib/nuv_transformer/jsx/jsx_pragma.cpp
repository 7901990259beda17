/*
 * Turns the text of a JSX factory name into a JsxPragma, and a JsxPragma into an expression tree.
 * parse reads the given text, or the default, as a member path; from_path then picks the Kind from
 * the path's head and its number of names. build_expression starts from the node for that head and
 * wraps it in one static member access per remaining name, with new nodes on each call.
 */
#include "nuv_transformer/jsx/jsx_pragma.h"

#include <vector>

#include "nuv_allocator/check/internal_error.h"
#include "nuv_syntax/member_path/member_path.h"
#include "nuv_transformer/common/ast_builders.h"

namespace nuv::transformer {
namespace {

using namespace nuv::ast;  // NOLINT: node vocabulary

JsxPragma from_names(JsxPragma::Kind kind, const std::vector<std::string_view>& names,
                     Allocator& allocator) {
  JsxPragma pragma;
  pragma.kind = kind;
  pragma.parts = ArenaVec<Ident>::with_capacity_in(names.size(), allocator);
  for (const std::string_view name : names) pragma.parts.push(Ident::from_in(name, allocator));
  return pragma;
}

JsxPragma from_path(const MemberPath& path, Allocator& allocator) {
  switch (path.head) {
    case MemberPath::Head::ImportMeta:
      return from_names(JsxPragma::Kind::ImportMetaPath, path.names, allocator);
    case MemberPath::Head::This:
      return from_names(JsxPragma::Kind::ThisPath, path.names, allocator);
    case MemberPath::Head::Name:
      break;
  }
  const size_t count = path.names.size();
  // `h` becomes SingleName, `a.b` MemberPair and `a.b.c` NamePath. Paths headed by `this` or
  // `import.meta` have returned above, whatever their length.
  const JsxPragma::Kind kind = count == 1   ? JsxPragma::Kind::SingleName
                               : count == 2 ? JsxPragma::Kind::MemberPair
                                            : JsxPragma::Kind::NamePath;
  return from_names(kind, path.names, allocator);
}

}  // namespace

JsxPragma JsxPragma::parse(const std::optional<std::string>& text, std::string_view default_text,
                           Allocator& allocator) {
  std::optional<MemberPath> path;
  if (text.has_value() && !text->empty()) path = parse_member_path(*text);
  // A text that does not parse leaves `path` empty as well, so it takes the same fallback as an
  // absent one.
  if (!path.has_value()) path = parse_member_path(default_text);
  NUV_CHECK(path.has_value(), "the default JSX factory is a member path");
  return from_path(*path, allocator);
}

Expression JsxPragma::build_expression(TraverseCtx& ctx) const {
  Allocator& allocator = ctx.ast.allocator();
  Expression expression;
  size_t first_member = 0;
  switch (kind) {
    case Kind::ThisPath: {
      ThisExpression self;
      expression = Expression::from_this_expression(alloc_node(allocator, self));
      break;
    }
    case Kind::ImportMetaPath:
      expression = Expression::from_import_meta(ctx.ast.alloc_import_meta(Span()));
      break;
    case Kind::MemberPair:
    case Kind::SingleName:
    case Kind::NamePath: {
      // Only the first name is a variable read, so it alone gets a reference in the scoping; the
      // names after it are property names.
      IdentifierReference* first = ctx.ast.alloc_identifier_reference(Span(), parts[0]);
      first->reference_id =
          ctx.scoping.create_reference_in_current_scope(parts[0], ReferenceFlags::Read);
      expression = Expression::from_identifier_reference(first);
      first_member = 1;
      break;
    }
  }
  // For `a.b.c` the loop starts at 1 and builds `a.b`, then `(a.b).c`. For `this.h` it starts at
  // 0, because `parts` does not hold the head.
  for (size_t i = first_member; i < parts.len(); ++i) {
    IdentifierName property;
    property.name = parts[i];
    expression = build_static_member_expression(Span(), expression, false, property, allocator);
  }
  return expression;
}

}  // namespace nuv::transformer
