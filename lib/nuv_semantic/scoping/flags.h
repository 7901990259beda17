// The flag words of the scoping tables: one `ScopeFlags` per scope, one
// `SymbolFlags` per symbol, one `ReferenceFlags` per reference.
//
// Each is an `enum class` over its integer so that the three never mix; the
// bit operators below keep flag arithmetic as terse as on plain integers.
#pragma once

#include <cstdint>
#include <type_traits>

namespace nuv::semantic {

#define NUV_SEMANTIC_FLAG_OPERATORS(Flags)                                                \
  constexpr Flags operator|(Flags a, Flags b) {                                           \
    return Flags(std::underlying_type_t<Flags>(a) | std::underlying_type_t<Flags>(b));    \
  }                                                                                       \
  constexpr Flags operator&(Flags a, Flags b) {                                           \
    return Flags(std::underlying_type_t<Flags>(a) & std::underlying_type_t<Flags>(b));    \
  }                                                                                       \
  constexpr Flags operator~(Flags a) { return Flags(~std::underlying_type_t<Flags>(a)); } \
  constexpr Flags& operator|=(Flags& a, Flags b) { return a = a | b; }                    \
  constexpr Flags& operator&=(Flags& a, Flags b) { return a = a & b; }                    \
  /* Any bit of `b` is set in `a`. */                                                     \
  constexpr bool intersects(Flags a, Flags b) { return (a & b) != Flags(0); }             \
  /* Every bit of `b` is set in `a`. */                                                   \
  constexpr bool contains(Flags a, Flags b) { return (a & b) == b; }                      \
  constexpr bool is_empty(Flags a) { return a == Flags(0); }                              \
  constexpr auto bits(Flags a) { return std::underlying_type_t<Flags>(a); }

enum class ScopeFlags : uint16_t {
  None = 0,
  StrictMode = 0x1,
  Top = 0x2,
  Function = 0x4,
  Arrow = 0x8,
  StaticBlock = 0x10,
  NamespaceBody = 0x20,
  Constructor = 0x40,
  GetAccessor = 0x80,
  SetAccessor = 0x100,
  CatchClause = 0x200,
  DirectEval = 0x400,
  ConditionalType = 0x800,
  With = 0x1000,
  // The scopes that `var` declarations hoist to.
  Var = Top | Function | StaticBlock | NamespaceBody,
};
NUV_SEMANTIC_FLAG_OPERATORS(ScopeFlags)

enum class SymbolFlags : uint32_t {
  None = 0,
  FunctionScopedVariable = 0x1,
  BlockScopedVariable = 0x2,
  ConstVariable = 0x4,
  Class = 0x8,
  CatchVariable = 0x10,
  Function = 0x20,
  Import = 0x40,
  TypeImport = 0x80,
  TypeAlias = 0x100,
  Interface = 0x200,
  RegularEnum = 0x400,
  ConstEnum = 0x800,
  EnumMember = 0x1000,
  TypeParameter = 0x2000,
  NamespaceModule = 0x4000,
  ValueModule = 0x8000,
  Ambient = 0x10000,
  FunctionExpressionName = 0x20000,
  AsyncOrGenerator = 0x40000,
};
NUV_SEMANTIC_FLAG_OPERATORS(SymbolFlags)

enum class ReferenceFlags : uint8_t {
  None = 0,
  Read = 0x1,
  Write = 0x2,
  Type = 0x4,
  ValueInType = 0x8,
  Qualifier = 0x10,
  MemberWrite = 0x20,
};
NUV_SEMANTIC_FLAG_OPERATORS(ReferenceFlags)

// Read, Write and Type restricted to exactly Type.
constexpr bool is_type_only(ReferenceFlags flags) {
  return (flags & (ReferenceFlags::Read | ReferenceFlags::Write | ReferenceFlags::Type)) ==
         ReferenceFlags::Type;
}

}  // namespace nuv::semantic
