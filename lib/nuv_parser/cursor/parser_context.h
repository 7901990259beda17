// The context word of the grammar: where in the program the parser is.
//
// The grammar changes it only by saving the whole word, setting or clearing
// bits for one construct and restoring the saved word afterwards.
#pragma once

#include <cstdint>

namespace nuv::parser {

enum class ParserContext : uint16_t {
  None = 0,
  // The `in` operator may appear (cleared in `for` heads).
  In = 0x001,
  // Inside a generator: `yield` is an operator.
  Yield = 0x002,
  // Inside an async function or module code: `await` is an operator.
  Await = 0x004,
  // `return` is allowed.
  Return = 0x008,
  // Parsing a decorator expression; cleared again inside parentheses.
  DecoratorContext = 0x010,
  // A TypeScript type may not be a conditional type here.
  DisallowConditionalTypes = 0x020,
  // Inside a `declare` context or a declaration file.
  Ambient = 0x040,
  // Directly in the program's statement list.
  TopLevel = 0x080,
  // `new.target` is allowed.
  NewTargetAllowed = 0x100,
};

constexpr ParserContext operator|(ParserContext a, ParserContext b) {
  return ParserContext(uint16_t(a) | uint16_t(b));
}
constexpr ParserContext operator&(ParserContext a, ParserContext b) {
  return ParserContext(uint16_t(a) & uint16_t(b));
}
constexpr ParserContext operator~(ParserContext a) { return ParserContext(uint16_t(~uint16_t(a))); }
constexpr ParserContext& operator|=(ParserContext& a, ParserContext b) { return a = a | b; }
constexpr ParserContext& operator&=(ParserContext& a, ParserContext b) { return a = a & b; }

// Whether any of `bits` is set in `context`.
constexpr bool has(ParserContext context, ParserContext bits) {
  return (uint16_t(context) & uint16_t(bits)) != 0;
}
// `context` with `bits` set when `on`, cleared otherwise.
constexpr ParserContext with(ParserContext context, ParserContext bits, bool on) {
  return on ? context | bits : context & ~bits;
}

}  // namespace nuv::parser
