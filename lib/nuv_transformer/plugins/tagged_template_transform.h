// Tagged templates whose text holds a closing script tag become calls of
// their tag with the template object built once by the runtime helper and
// cached in a program-level variable, so that the text never reaches the
// output inside a template literal.
#pragma once

#include "nuv_ast/ast/ast.h"
#include "nuv_transformer/common/module_imports.h"

namespace nuv::transformer {

struct TaggedTemplateTransform {
  // Whether some quasi's raw text holds "</script" (any letter case).
  static bool contains_closing_script_tag(const ast::TemplateLiteral& quasi);
  // On a tagged template slot: the rewrite when its text matches.
  static void enter_expression(ast::Expression& slot, TraverseCtx& ctx);
};

}  // namespace nuv::transformer
