/*
 * Turns a dotted callee name, given as text, into a callee expression in two steps. Parsing sorts
 * the text into a plain name, an object with one member, or `import.meta` with at most one member,
 * and keeps only names or a prepared tree. Building needs the traversal context, because the
 * leading name becomes a new unbound reference on each call.
 */
#include <string_view>

#include "nuv_transformer/common/ast_builders.h"
#include "nuv_transformer/refresh/refresh.h"

namespace nuv::transformer {

using namespace nuv::ast;  // NOLINT: node vocabulary

RefreshCallee RefreshCallee::parse(std::string_view text, Allocator& allocator) {
  RefreshCallee callee;
  const size_t first_dot = text.find('.');
  if (first_dot == std::string_view::npos) {
    callee.name_ = Ident::from_in(text, allocator);
    return callee;
  }
  const std::string_view first = text.substr(0, first_dot);
  const std::string_view rest = text.substr(first_dot + 1);
  const size_t second_dot = rest.find('.');
  // With no second dot `second_dot` is npos and the whole rest is taken, so `a.b` and `a.b.c` both
  // give `a` and `b`.
  const std::string_view second = rest.substr(0, second_dot);
  if (first == "import" && second == "meta") {
    callee.kind_ = Kind::ImportMetaMember;
    AstBuilder ast(allocator);
    callee.prepared_ = Expression::from_import_meta(ast.alloc_import_meta(Span()));
    if (second_dot != std::string_view::npos) {
      const std::string_view third = rest.substr(second_dot + 1);
      IdentifierName property;
      property.name = Ident::from_in(third.substr(0, third.find('.')), allocator);
      callee.prepared_ =
          build_static_member_expression(Span(), callee.prepared_, false, property, allocator);
    }
    return callee;
  }
  callee.kind_ = Kind::ObjectMember;
  callee.name_ = Ident::from_in(first, allocator);
  callee.property_ = Ident::from_in(second, allocator);
  return callee;
}

Expression RefreshCallee::build_expression(TraverseCtx& ctx) const {
  switch (kind_) {
    case Kind::PlainName:
      return ctx.create_unbound_ident_expression(name_);
    case Kind::ObjectMember: {
      IdentifierName property;
      property.name = property_;
      return build_static_member_expression(Span(), ctx.create_unbound_ident_expression(name_),
                                            false, property, ctx.ast.allocator());
    }
    case Kind::ImportMetaMember:
      // Every built call gets its own clone; handing out `prepared_` itself would put the same
      // nodes in several places.
      return clone_in_with_mask(prepared_, kCloneFreshIds, ctx.ast.allocator());
  }
  NUV_UNREACHABLE();
}

}  // namespace nuv::transformer
