// Small tree queries the printers share.
#include "nuv_codegen/gen/gen.h"

namespace nuv::codegen {

ast::Expression skip_parentheses(ast::Expression e) {
  while (const ast::ParenthesizedExpression* paren = e.as_parenthesized_expression()) {
    e = paren->expression;
  }
  return e;
}

}  // namespace nuv::codegen
