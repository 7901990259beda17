#include "nuv_transformer/jsx/jsx_pragma.h"

#include <vector>

#include "nuv_syntax/identifier/identifier.h"
#include "nuv_syntax/keyword/keyword.h"
#include "nuv_transformer/common/ast_builders.h"

namespace nuv::transformer {
namespace {

using namespace nuv::ast;  // NOLINT: node vocabulary

JsxPragma default_pragma(std::string_view property, Allocator& allocator) {
  JsxPragma pragma;
  pragma.kind = JsxPragma::Kind::MemberPair;
  pragma.parts = ArenaVec<Ident>::with_capacity_in(2, allocator);
  pragma.parts.push(Ident("Vavuv"));
  pragma.parts.push(Ident(property));
  return pragma;
}

std::vector<std::string_view> split_at_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  for (;;) {
    const size_t dot = text.find('.');
    parts.push_back(text.substr(0, dot));
    if (dot == std::string_view::npos) return parts;
    text.remove_prefix(dot + 1);
  }
}

bool all_identifier_names(const std::vector<std::string_view>& parts, size_t from) {
  for (size_t i = from; i < parts.size(); ++i) {
    if (!is_identifier_name(parts[i])) return false;
  }
  return true;
}

JsxPragma from_parts(JsxPragma::Kind kind, const std::vector<std::string_view>& parts, size_t from,
                     Allocator& allocator) {
  JsxPragma pragma;
  pragma.kind = kind;
  pragma.parts = ArenaVec<Ident>::with_capacity_in(parts.size() - from, allocator);
  for (size_t i = from; i < parts.size(); ++i)
    pragma.parts.push(Ident::from_in(parts[i], allocator));
  return pragma;
}

}  // namespace

JsxPragma JsxPragma::parse(const std::optional<std::string>& text,
                           std::string_view default_property, Allocator& allocator) {
  if (!text.has_value() || text->empty()) return default_pragma(default_property, allocator);
  const std::vector<std::string_view> parts = split_at_dots(*text);
  if (parts.size() >= 2 && parts[0] == "import" && parts[1] == "meta") {
    if (all_identifier_names(parts, 2))
      return from_parts(Kind::ImportMetaPath, parts, 2, allocator);
  } else if (parts[0] == "this") {
    if (all_identifier_names(parts, 1)) return from_parts(Kind::ThisPath, parts, 1, allocator);
  } else if (is_identifier_name(parts[0]) && !is_reserved_keyword(parts[0]) &&
             all_identifier_names(parts, 1)) {
    const Kind kind = parts.size() == 1   ? Kind::SingleName
                      : parts.size() == 2 ? Kind::MemberPair
                                          : Kind::NamePath;
    return from_parts(kind, parts, 0, allocator);
  }
  return default_pragma(default_property, allocator);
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
      IdentifierReference* first = ctx.ast.alloc_identifier_reference(Span(), parts[0]);
      first->reference_id =
          ctx.scoping.create_reference_in_current_scope(parts[0], ReferenceFlags::Read);
      expression = Expression::from_identifier_reference(first);
      first_member = 1;
      break;
    }
  }
  for (size_t i = first_member; i < parts.len(); ++i) {
    IdentifierName property;
    property.name = parts[i];
    expression = build_static_member_expression(Span(), expression, false, property, allocator);
  }
  return expression;
}

}  // namespace nuv::transformer
