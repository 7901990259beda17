// The ECMAScript ToString of an expression's value, when it is known
// without running the program.
#pragma once

#include <optional>

#include "nuv_ast/generated/nodes.h"
#include "nuv_str/cow_str/cow_str.h"

namespace nuv {

// Literals give their text ("0" for -0; a string literal with lone
// surrogates none), array literals their elements joined with "," (holes,
// undefined and null as empty texts), templates their cooked texts and
// substitutions, object literals "[object Object]" unless they may define a
// conversion, `void` "undefined" and `!` the negated truthiness of literal
// operands. Everything else, and any part without a text, gives none.
// Borrowed results point into the tree.
std::optional<CowStr> to_js_string(const ast::Expression& expression);

}  // namespace nuv
