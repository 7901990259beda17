// The display-name aid: `Vavuv.createClass({...})` and
// `createVavuvClass({...})` get a `displayName` property named after where
// their result goes (a variable, an assignment target, an object key, or the
// file for `export default`).
#pragma once

#include <optional>
#include <string_view>

#include "nuv_ast/ast/ast.h"
#include "nuv_transformer/common/module_imports.h"

namespace nuv::transformer {

// Called before the call's callee and arguments are walked.
void vavuv_display_name_enter_call(ast::CallExpression& call, TraverseCtx& ctx);

// The static name of a computed member key used as an assignment target: a
// string's value, the cooked text of a template of one part, a regular
// expression's source text; none for other keys.
std::optional<std::string_view> display_name_from_parent(const ast::Expression& key);

}  // namespace nuv::transformer
