// The syntax tree: node records and enums, placeholders, constructors, the
// names of the enum variants, deep copy and structural equality.
#pragma once

#include "nuv_ast/generated/ast_builder.h"
#include "nuv_ast/generated/clone_in.h"
#include "nuv_ast/generated/content_eq.h"
#include "nuv_ast/generated/dummy.h"
#include "nuv_ast/generated/kind_names.h"
#include "nuv_ast/generated/nodes.h"
#include "nuv_span/span/span.h"

namespace nuv::ast {

// The span of any node or enum value; for an enum value, the span of its
// variant's node.
template <typename T>
Span get_span(const T& value) {
  if constexpr (requires { value.span(); }) {
    return value.span();
  } else {
    return value.span;
  }
}

}  // namespace nuv::ast
