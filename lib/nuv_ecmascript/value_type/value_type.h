// The type an expression is known to evaluate to without running it, and
// whether an object literal may bring its own conversion to a primitive.
#pragma once

#include <cstdint>

#include "nuv_ast/generated/nodes.h"

namespace nuv {

enum class ValueType : uint8_t {
  Undefined = 0,
  Null = 1,
  Number = 2,
  BigInt = 3,
  String = 4,
  Boolean = 5,
  Object = 6,
  Undetermined = 7,
};

// Literals, operators whose result type is fixed, and operators whose
// operands' types decide it; every other expression (identifiers, calls,
// member accesses, `new`) is Undetermined. Operands wait on an explicit
// stack, so deep nesting costs heap, not call stack.
ValueType value_type(const ast::Expression& expression);

// Whether a property may define `toString` or `valueOf`: a key that is a
// name, a string or a template without substitutions spelling one of them,
// any other computed key, a `__proto__: value` property (the prototype may
// define them), or a spread of anything but a string, template, array or
// (recursively) such an object literal.
bool defines_to_string_or_value_of(const ast::ObjectExpression& object);

}  // namespace nuv
